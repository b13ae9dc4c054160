/*
 * Test doubles and a fixture shared by the viewer command and viewer service tests. FakeViewerHost
 * implements both host interfaces by recording each request in public vectors and counters, which
 * tests read back. It can also hand sends and removals to optional callbacks, so a test can route
 * them on to a real transport or device list. ViewerFixture resets the global settings, builds a
 * log whose account lookup reads units_, and collects each viewer log line into lines_. Members
 * are built in declaration order, so dir_ and dataDir_ exist before log_ uses them.
 */
#pragma once
// Test fixture of the viewer service: a real log in a temporary data folder, a unit table, the
// settings, and a host that records what the service asks of the rest of the receiver.

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/viewer_service/viewer_host.h"
#include "tests/support/recording_fakes.h"

namespace portiva::test {


class FakeViewerHost final : public TViewerUnitCommands, public TViewerReceiverState {
 public:
  struct UnitIdChange {
    int newUnit;
    int oldUnit;
    QDateTime deadline;
  };

  // Records the frame, then hands it to forward when a test has set it, for example to route it
  // into a real transport.
  void SendToUnit(int unit, const QByteArray& frame) override {
    sent.push_back({unit, frame});
    if (forward) forward(unit, frame);
  }
  // Removals work the same way: remove lets a test also take the unit out of its own device list.
  void RemoveUnitFully(int unit) override {
    removed.push_back(unit);
    if (remove) remove(unit);
  }
  void RecordUnitIdChange(int newUnit, int oldUnit, const QDateTime& deadline) override {
    unitIdChanges.push_back({newUnit, oldUnit, deadline});
  }
  void CountSentCommand() override { ++sentCommands; }

  int ReceivedEvents() const override { return receivedEvents; }
  int SentCommands() const override { return sentCommands; }
  int PendingEvents() const override { return pendingEvents; }
  bool MsOnlineBlinking() const override { return blinking; }
  qint64 ReceivedFrames() const override { return receivedFrames; }
  int UnitsInUse() const override { return unitsInUse; }
  TEventJournal* EventJournal() override { return journal; }
  void SetDevicesChanged() override { devicesChanged = true; }
  // Returns the flag and clears it, so a second take returns false until SetDevicesChanged runs
  // again.
  bool TakeDevicesChanged() override { return std::exchange(devicesChanged, false); }

  std::vector<std::pair<int, QByteArray>> sent;
  std::function<void(int, const QByteArray&)> forward;
  std::vector<int> removed;
  std::function<void(int)> remove;
  std::vector<UnitIdChange> unitIdChanges;
  int receivedEvents = 0;
  int sentCommands = 0;
  int pendingEvents = 0;
  bool blinking = false;
  qint64 receivedFrames = 0;
  int unitsInUse = 0;
  TEventJournal* journal = nullptr;
  bool devicesChanged = false;
};

class ViewerFixture : public ::testing::Test {
 protected:
  ViewerFixture()
      : settings_((ResetSettings(), GetSettings())),
        log_(dataDir_, clock_, sounds_, [this](int unit) { return units_.Account(unit); }) {
    QObject::connect(&log_, &TReceiverLog::viewerLine, [this](const QString& line, int kind) {
      // The time stamp "[yyyy.MM.dd hh:mm:ss.zzz] " is left out.
      lines_ << QStringLiteral("%1 %2").arg(kind).arg(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    });
  }
  // Pending log writes are awaited while the data folder still exists, since members are destroyed
  // only after this body. The settings are then reset again so no test leaves them changed for the
  // next.
  ~ViewerFixture() override {
    log_.WaitUntilWritten();
    ResetSettings();
  }

  QTemporaryDir dir_;
  const QString dataDir_ = dir_.path() + u'/';
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  RecordingSounds sounds_;
  TUnitTable units_;
  TAllDevices all_;
  TSettings& settings_;
  TReceiverLog log_;
  FakeViewerHost host_;
  QStringList lines_;  // "<kind> <text>"
};

}  // namespace portiva::test
