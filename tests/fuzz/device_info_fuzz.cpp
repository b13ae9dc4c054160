// Arbitrary bytes as the device information file "Resources/dvdata.dat", through the loader the
// receiver runs at start, into a unit table; each line also through the line parser, whose unit
// must be a unit ID or -1.
#include "common/text_lines.h"
#include "receiver/config/settings.h"
#include "receiver/registry/device_info.h"
#include "receiver/registry/registry_hooks.h"
#include "receiver/registry/unit_struct.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// A few hundred lines; a full file of 65,536 units only repeats the same line forms.
constexpr size_t kMaxFileBytes = 32 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  if (size > kMaxFileBytes) return 0;
  static auto* units = new TUnitTable;
  static auto* settings = new TSettings;
  static auto* hooks = new TRegistryHooks;
  static auto* file = new TDeviceInfoFile(fuzz::ScratchDir() + QLatin1Char('/'), *units, *settings,
                                          fuzz::ScratchLog(), *hooks);
  fuzz::WriteScratchFile(QStringLiteral("Resources/dvdata.dat"), fuzz::Bytes(data, size));
  file->Load_DeviceInfo();
  for (const QString& line : ReadTextLines(file->FileName())) {
    const int unit = ParseDeviceInfo(line).unit;
    fuzz::Require(unit == -1 || TUnitTable::IsValidId(unit), "a parsed line names a unit ID or none");
  }
  return 0;
}
