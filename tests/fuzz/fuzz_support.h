#pragma once
// Shared pieces of the fuzz targets: the Qt application some parsers need and the input as Qt types.
// Each target is a single-threaded libFuzzer program; these live for the whole run.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace portiva::fuzz {

// A QCoreApplication for parsers that touch timers, sockets or QObject signals.
inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

// One scratch folder per run, for parsers that read files. Removed at exit without Qt: a
// QTemporaryDir destroyed at exit warns through Qt's already destroyed logging when a writer thread
// still has files open there, and that crashes.
inline const QString& ScratchDir() {
  static const QString path = [] {
    auto* dir = new QTemporaryDir;  // kept: its destructor is the problem above
    dir->setAutoRemove(false);
    static const std::string native = dir->path().toStdString();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(native, ignored);
    });
    return dir->path();
  }();
  return path;
}

// The scratch folder's file `name` (folders created) holding bytes; its full path.
inline QString WriteScratchFile(const QString& name, const QByteArray& bytes) {
  const QString path = ScratchDir() + QLatin1Char('/') + name;
  QDir().mkpath(QFileInfo(path).path());
  WriteStringToFile(path, bytes);
  return path;
}

// A receiver log writing below the scratch folder at a fixed time, for loaders that report.
// Never destroyed: its writer thread must not be joined while the process exits.
inline TReceiverLog& ScratchLog() {
  static auto* clock = new TManualClock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  static auto* sounds = new TNoEventSounds;
  static auto* log = new TReceiverLog(ScratchDir() + QLatin1Char('/'), *clock, *sounds, nullptr);
  return *log;
}

// The input without copying; valid only during the call.
inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Reads an input from the front, for targets whose input is a list of steps: hand-made seeds then
// read in order (FuzzedDataProvider takes numbers from the back). Past the end it gives zeros and
// empty byte strings.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t remaining() const { return size_ - pos_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() {  // little-endian
    const uint16_t low = Byte();
    return uint16_t(low | Byte() << 8);
  }
  // Up to n bytes (fewer at the end of the input), copied.
  QByteArray Take(size_t n) {
    n = std::min(n, remaining());
    const QByteArray bytes(reinterpret_cast<const char*>(data_ + pos_), qsizetype(n));
    pos_ += n;
    return bytes;
  }
  QByteArray Rest() { return Take(remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A property the input broke: says which and aborts, so libFuzzer keeps the input as a crash.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

}  // namespace portiva::fuzz
