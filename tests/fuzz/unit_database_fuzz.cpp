// Arbitrary contents of the unit database "Portiva.db", opened and loaded the way the receiver does
// at start (create / convert / open / load into the unit table).
//
// The real files are megabytes of fixed-size records, too large to mutate as they are, so the
// first input byte picks the file's form:
//   0..3  a file of the size of version v1, v2, v3 or v4, zero-filled, then patched by the rest of
//         the input: a record index (2 bytes, little-endian, modulo the record count) and the
//         bytes of one record, repeated;
//   else  the rest of the input as the whole file (every other size, the empty file included).
#include "receiver/config/settings.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>

#include <array>

namespace {

using namespace portiva;

struct FileForm {
  qint64 recordSize;
  qint64 recordCount;
};
// Versions v1..v4 in their order.
constexpr std::array<FileForm, 4> kForms{{{40, 10000}, {40, 65536}, {44, 65536}, {48, 65536}}};

// Enough for a few dozen patched records; raw files beyond that only repeat the wrong-size path.
constexpr size_t kMaxInputBytes = 4096;

QByteArray FileFromInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t form = input.Byte();
  if (form >= kForms.size()) return input.Rest();
  const FileForm f = kForms[form];
  QByteArray file(f.recordSize * f.recordCount, '\0');
  while (input.remaining() > 2) {
    const qint64 record = input.U16() % f.recordCount;
    const QByteArray bytes = input.Take(size_t(f.recordSize));
    file.replace(record * f.recordSize, bytes.size(), bytes);
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  const QString dataDir = fuzz::ScratchDir() + QStringLiteral("/db/");
  fuzz::WriteScratchFile(QStringLiteral("db/Portiva.db"), FileFromInput(data, size));

  // One table for the run (building 65,536 records per input would dominate): the load fills only
  // records in use, which are cleared again afterwards.
  static auto* units = new TUnitTable;
  static auto* settings = new TSettings;
  TAllDevices allDevices;
  {
    TUnitDatabase database(dataDir, fuzz::ScratchLog(), *units, allDevices, *settings);
    if (database.ConnDB()) {
      fuzz::Require(database.IsOpen() && QFile(database.FileName()).size() == kDbFileSize,
                    "an accepted database is open and of the current size");
      database.ReadDB_and_FillU_onStartUp();
    }
  }
  for (int unit : allDevices) {
    fuzz::Require(TUnitTable::IsValidId(unit) && (*units)[unit].inUse == 1, "AllDevices lists units in use");
    (*units)[unit] = TUnitStruct();
  }
  return 0;
}
