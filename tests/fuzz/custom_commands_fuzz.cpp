// Arbitrary bytes as the custom-command file "Portiva_cc.ini", through the loader the receiver runs
// at start: every line is kept, and each listed command parses again to its caption and a payload.
#include "receiver/panel/custom_commands.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// Far beyond a hand-written command file; larger inputs only slow the search down.
constexpr size_t kMaxFileBytes = 16 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  if (size > kMaxFileBytes) return 0;
  const QString file = fuzz::WriteScratchFile(QStringLiteral("Portiva_cc.ini"), fuzz::Bytes(data, size));
  TCustomCommands commands;
  commands.Load(file, fuzz::ScratchLog());
  for (const TCustomCommands::Item& item : commands.Items()) {
    const TCustomCommandLine again = Parse_SLcc_Line(commands.Line(item.line));
    fuzz::Require(again.valid && again.caption == item.caption && !again.payload.isEmpty(),
                  "a listed command parses again to its caption and a payload");
  }
  return 0;
}
