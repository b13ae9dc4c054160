// Arbitrary SMS texts and senders through SendSMStoMS over a real database file, whitelist and log
// in a scratch folder. It must never throw; at most one event reaches the station per SMS, only for
// a Contact ID text of 33 or 37 characters, and always with the account the text carries.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/sms_intake.h"
#include "receiver/gsm/sms_text.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/cid_code_replacer.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/ms_data.h"
#include "tests/fuzz/fuzz_support.h"

namespace portiva::fuzz {
namespace {

class RecordingHooks final : public TSmsIntakeHooks {
 public:
  explicit RecordingHooks(const TCidCodeReplacer& codes) : codes_(codes) {}
  QString ReplaceCidCode(const QString& code) override { return codes_.ReplaceCidCode(code); }
  void SendToMs(std::unique_ptr<TAbstractMsData> event) override { events.push_back(std::move(event)); }
  std::vector<std::unique_ptr<TAbstractMsData>> events;

 private:
  const TCidCodeReplacer& codes_;
};

// The receiver parts the intake borrows, made once per run (the unit table and the database file
// are large); units and whitelist entries made by earlier inputs stay, as in a running receiver.
struct Intake {
  Intake()
      : dataDir(ScratchDir() + QStringLiteral("/")),
        database(dataDir, ScratchLog(), units, allDevices, settings),
        whitelist(dataDir, ScratchLog(), sounds, clock, settings),
        codes(ScratchLog()),
        hooks(codes),
        intake(units, database, whitelist, settings, ScratchLog(), clock, hooks) {
    settings.GSMReceiverNumber = 7;
    settings.GSMLineNumber = 8;
    settings.FullLog = true;
    database.ConnDB();
    codes.SetLines({QStringLiteral("replace_cid_code=130=131"), QStringLiteral("replace_cid_code=602=60")});
  }

  const QString dataDir;
  TManualClock clock{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
  TNoEventSounds sounds;
  TSettings settings;
  TUnitTable units;
  TAllDevices allDevices;
  TUnitDatabase database;
  TSmsWhitelist whitelist;
  TCidCodeReplacer codes;
  RecordingHooks hooks;
  TSmsIntake intake;
};

}  // namespace
}  // namespace portiva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  using namespace portiva::fuzz;
  EnsureApplication();
  static auto* env = new Intake;  // the unit table and database are large: made once

  FuzzedDataProvider in(data, size);
  env->settings.UsePhoneWhitelist = in.ConsumeBool();
  const QString sender = QString::fromLatin1(QByteArray::fromStdString(in.ConsumeRandomLengthString(24)));
  // The modem's characters arrive as Latin-1 text.
  const QString text = QString::fromLatin1(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString()));

  env->hooks.events.clear();
  env->clock.advanceMs(1000);
  env->intake.SendSMStoMS(text, sender);

  Require(env->hooks.events.size() <= 1, "more than one event for one SMS");
  if (!env->hooks.events.empty()) {
    QString decoded;
    try {
      decoded = DecodeSmsText(text);
    } catch (const std::runtime_error&) {
      Require(false, "an event from a text that does not decode");
    }
    Require(decoded.size() == 33 || decoded.size() == 37, "an event from a text of another length");
    Require(decoded.startsWith(QLatin1String("06")) || decoded.startsWith(QLatin1String("07")),
            "an event from a text that is not Contact ID");
    Require(env->hooks.events[0]->Account == CutCidSms(decoded).account, "an event with another account");
  }
  return 0;
}
