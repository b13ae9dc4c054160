#include "common/open_log_file.h"

#include <stdexcept>

#include <sys/stat.h>

#include "common/file_utils.h"

namespace portiva {

void TOpenLogFile::Append(const QString& fileName, const QByteArray& block) {
  if (file_.isOpen()) {
    // The name still leads to the file that is open: not deleted, renamed or rotated meanwhile.
    struct stat st {};
    const bool same = file_.fileName() == fileName && ::stat(QFile::encodeName(fileName).constData(), &st) == 0 &&
                      st.st_ino == inode_ && st.st_dev == device_;
    if (!same) {
      file_.close();
    } else if (st.st_size > kRotateAboveBytes) {
      file_.close();
      RotateFile(fileName);
    }
  }
  if (!file_.isOpen()) {
    // The first line after opening: the checks of AppendBlock, which a line appended to a file
    // that is open needs no more (its name, folder and size are known).
    AppendBlock(fileName, block);
    file_.setFileName(fileName);
    struct stat st {};
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        ::fstat(file_.handle(), &st) != 0) {
      file_.close();
      return;
    }
    inode_ = st.st_ino;
    device_ = st.st_dev;
    return;
  }
  if (file_.write(block) != block.size()) {
    const QString why = file_.errorString();
    file_.close();
    throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(fileName, why).toStdString());
  }
}

}  // namespace portiva
