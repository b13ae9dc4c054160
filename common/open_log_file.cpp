#include "common/open_log_file.h"

#include <QFile>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_utils.h"

namespace portiva {

namespace {

// The system's reason in the words Qt gives its own file errors.
[[noreturn]] void Throw(const char* what, const QString& fileName, int error) {
  throw std::runtime_error(
      QStringLiteral("%1 %2: %3").arg(QLatin1String(what), fileName, qt_error_string(error)).toStdString());
}

}  // namespace

TOpenLogFile::~TOpenLogFile() { Close(); }

void TOpenLogFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void TOpenLogFile::Append(const QString& fileName, const QByteArray& block) {
  if (fileName != fileName_) {
    Close();
    fileName_ = fileName;
    path_ = QFile::encodeName(fileName);
  }
  if (fd_ >= 0) {
    // The name still leads to the file that is open: not deleted, renamed or rotated meanwhile.
    struct stat st {};
    if (::stat(path_.constData(), &st) != 0 || st.st_ino != inode_ || st.st_dev != device_) {
      Close();
    } else if (st.st_size > kRotateAboveBytes) {
      Close();
      RotateFile(fileName_);
    }
  }
  if (fd_ < 0) Open();
  const char* data = block.constData();
  qsizetype left = block.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int error = errno;
      Close();
      Throw("Cannot write", fileName_, error);
    }
    data += written;
    left -= written;
  }
}

void TOpenLogFile::Open() {
  struct stat st {};
  for (bool rotated = false;;) {
    fd_ = OpenForAppend();
    int error = fd_ < 0 ? errno : 0;
    // The folder is looked up only when the file cannot be opened for want of it.
    if (error == ENOENT && MakeParentFolder(fileName_)) {
      fd_ = OpenForAppend();
      error = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) Throw("Cannot open", fileName_, error);
    if (::fstat(fd_, &st) != 0) {
      error = errno;
      Close();
      Throw("Cannot open", fileName_, error);
    }
    if (rotated || st.st_size <= kRotateAboveBytes) break;
    Close();
    RotateFile(fileName_);
    rotated = true;
  }
  inode_ = st.st_ino;
  device_ = st.st_dev;
}

int TOpenLogFile::OpenForAppend() const {
  int fd;
  do {
    fd = ::open(path_.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace portiva
