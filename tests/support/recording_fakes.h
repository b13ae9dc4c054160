#pragma once
// Recording stand-ins for the receiver's sounds, station output and operator prompts, shared by
// the test programs: each keeps what was asked of it for the test to read. Main thread only.

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "receiver/log/event_sounds.h"
#include "receiver/panel/operator_prompts.h"
#include "receiver/panel/station_output.h"
#include "receiver/station/ms_data.h"

namespace portiva::test {

// PlayEventSound's sounds in played, PlayEventSoundAlways' in always.
class RecordingSounds final : public TEventSounds {
 public:
  void PlayEventSound(int index) override { played << index; }
  void PlayEventSoundAlways(int index) override { always << index; }
  QList<int> played;
  QList<int> always;
};

// The events handed to the station, and the units whose restore was asked for. Which link state
// and protocol it reports is the test's to set.
class RecordingStation final : public TStationOutput {
 public:
  bool MsLinkUp() const override { return linkUp; }
  bool IsCidLineProtocol() const override { return cidLine; }
  void SendToMs(std::unique_ptr<TAbstractMsData> event) override { events.push_back(std::move(event)); }
  void Send_CommRestore_ifNeed(int unit) override { restores << unit; }

  const TMsCidEvent& Cid(size_t i) const { return dynamic_cast<const TMsCidEvent&>(*events.at(i)); }

  bool linkUp = true;
  bool cidLine = false;
  std::vector<std::unique_ptr<TAbstractMsData>> events;
  QList<int> restores;
};

// The operator's answers are the test's to set; the warnings shown and the questions asked (an
// input box as "title|prompt|default") are kept.
class RecordingOperator final : public TOperatorPrompts {
 public:
  void Warning(const QString& text) override { warnings << text; }
  bool Confirm(const QString& text) override {
    questions << text;
    return confirm;
  }
  std::optional<QString> AskText(const QString& title, const QString& prompt, const QString& defaultText) override {
    questions << title + QLatin1Char('|') + prompt + QLatin1Char('|') + defaultText;
    return answer;
  }
  bool CtrlHeld() const override { return ctrl; }

  bool ctrl = false;
  bool confirm = false;
  std::optional<QString> answer;
  QStringList warnings;
  QStringList questions;
};

}  // namespace portiva::test
