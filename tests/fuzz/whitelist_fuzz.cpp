// Arbitrary file contents as an SMS whitelist file or SIM card list: the line splitter, the header
// check and the data-line reader must keep their promises for anything, and what the loader takes
// in must come back unchanged after the whitelist file is saved and read again at start-up.
#include <QDir>

#include <tuple>
#include <vector>

#include "common/clock.h"
#include "common/frame_fields.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/gsm/whitelist_format.h"
#include "receiver/log/event_sounds.h"
#include "tests/fuzz/fuzz_support.h"

namespace portiva::fuzz {
namespace {

void CheckRow(const TWhitelistImportRow& row) {
  Require(row.status >= kPhoneActive && row.status <= kPhoneNotAuthorized, "a status outside the four");
  if (row.phone.isEmpty()) return;
  Require(row.phone.startsWith(QLatin1Char('+')) && row.phone.size() <= kWhitelistPhoneMax, "a phone unlike a phone");
  Require(IsAccountText(row.account), "a phone kept with an account of the wrong form");
  Require(row.imei.size() <= kWhitelistImeiMax, "an IMEI longer than its field");
}

using Entry = std::tuple<QString, QString, QString, QDateTime, int>;

std::vector<Entry> Entries(const TSmsWhitelist& list) {
  std::vector<Entry> entries;
  for (const int slot : list.FilterSlots(QString())) {
    const TPhoneInfoStruct& e = list.Entry(slot);
    entries.emplace_back(e.phone, e.account, e.imei, e.lastMsgTime, e.status);
  }
  return entries;
}

struct Whitelist {
  Whitelist()
      : dataDir(ScratchDir() + QStringLiteral("/")),
        list(dataDir, ScratchLog(), sounds, clock, settings) {
    QDir().mkpath(dataDir + QStringLiteral("Resources"));
  }
  const QString dataDir;
  TManualClock clock{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
  TNoEventSounds sounds;
  TSettings settings;
  TSmsWhitelist list;
};

}  // namespace
}  // namespace portiva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  using namespace portiva::fuzz;
  EnsureApplication();
  static auto* env = new Whitelist;  // 65,536 slots: made once

  const QByteArray bytes = Bytes(data, size);
  const QStringList lines = SplitFileLines(QString::fromUtf8(bytes));
  for (const QString& line : lines) {
    Require(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), "a line holding a line end");
    CheckRow(ParseWhitelistImportLine(line, WhitelistFileFormat::Whitelist));
    CheckRow(ParseWhitelistImportLine(line, WhitelistFileFormat::SimList));
  }
  if (!lines.isEmpty()) WhitelistFormatOfHeader(lines.first());

  const QString input = WriteScratchFile(QStringLiteral("input.csv"), bytes);
  TSmsWhitelist& list = env->list;
  list.ClearWhitelist();
  list.LoadWhitelist(input, /*startUp=*/true);
  const std::vector<Entry> loaded = Entries(list);
  Require(list.SaveWhitelist(), "the whitelist file cannot be written");
  list.ClearWhitelist();
  list.LoadWhitelist(list.FileName(), /*startUp=*/true);
  Require(Entries(list) == loaded, "the saved whitelist reads back different");

  // The same text imported over the table merges without breaking an entry.
  list.LoadWhitelist(input, /*startUp=*/false);
  for (const int slot : list.FilterSlots(QString())) {
    const TPhoneInfoStruct& e = list.Entry(slot);
    Require(e.phone.startsWith(QLatin1Char('+')) && e.phone.size() <= kWhitelistPhoneMax, "an entry unlike a phone");
  }
  return 0;
}
