// Arbitrary bytes after the fixed header line as the device list "DEVICES.csv", imported the way the
// receiver does at start into an open database; the units it creates are removed again so each
// input starts from an empty table.
#include "receiver/config/settings.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/moxar_devices.h"
#include "receiver/registry/registry_hooks.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace portiva;

// A few hundred lines of 16 fields.
constexpr size_t kMaxFileBytes = 32 * 1024;

struct Registry {
  TUnitTable units;
  TAllDevices allDevices;
  TSettings settings;
  TRegistryHooks hooks;
  TUnitDatabase database{fuzz::ScratchDir(), fuzz::ScratchLog(), units, allDevices, settings, &hooks};
};

Registry& OpenRegistry() {
  static auto* registry = [] {
    auto* r = new Registry;
    fuzz::Require(r->database.ConnDB(), "the scratch database opens");
    return r;
  }();
  return *registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxFileBytes) return 0;
  Registry& r = OpenRegistry();
  // The first input byte picks the header: most inputs get the exact one, a few their own first line.
  const bool ownHeader = size > 0 && data[0] == '!';
  const QByteArray body = fuzz::Bytes(data, size);
  fuzz::WriteScratchFile(QStringLiteral("DEVICES.csv"),
                         ownHeader ? body.mid(1) : QByteArray(kMoxarHeader) + "\r\n" + body);
  const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
  LoadMoxarDevices(fuzz::ScratchDir() + QLatin1Char('/'), r.database, r.units, r.allDevices, r.settings,
                   fuzz::ScratchLog(), r.hooks, now);
  for (int unit = 0; unit < TUnitTable::size(); ++unit) {
    if (r.units[unit].inUse == 1) r.database.RemoveUnitFully(unit);
  }
  return 0;
}
