#pragma once
// Shared pieces of the fuzz targets: the Qt application some parsers need and the input as Qt types.
// Each target is a single-threaded libFuzzer program; these live for the whole run.

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace portiva::fuzz {

// A QCoreApplication for parsers that touch timers, sockets or QObject signals.
inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

// One scratch folder per run, for parsers that read files.
inline const QString& ScratchDir() {
  static QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

// The input without copying; valid only during the call.
inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace portiva::fuzz
