#pragma once
// The command line of portiva-unitsim: connection, cipher, the scenario steps in the order given,
// and the load mode. Pure parsing; any thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "tools/unitsim/unit_frames.h"

namespace portiva::unitsim {

struct TScenarioStep {
  enum class Kind { FirstContact, Frame, Event, Pings, Wait };
  Kind kind = Kind::Frame;
  QString frameName;      // Frame: ping, time, identity, gsm-level, partitions, temperatures,
                          // device-info, gsm-info, lock-status, sms-event
  QByteArray imei;        // FirstContact
  TSimulatedCidEvent event;     // Event
  int count = 0;          // Pings
  int milliseconds = 0;   // Pings: interval; Wait: how long
};

struct TUnitSimOptions {
  QString host = QStringLiteral("127.0.0.1");
  quint16 port = 33665;
  bool tcp = false;
  int unit = 1;
  QByteArray imei = "356938035643809";
  QByteArray account = "1234";
  TUnitCipher cipher;
  int ackTimeoutMs = 3000;
  int lingerMs = 0;  // stay connected after the scenario, answering commands
  QList<TScenarioStep> steps;
  // Load mode.
  bool load = false;
  int units = 100;
  int rate = 1000;  // frames per second in all; 0 = as fast as ACKs come back
  int seconds = 10;
  bool help = false;
};

// A step of the given kind, every other field at its default.
TScenarioStep Step(TScenarioStep::Kind kind);
// The known frame names of --frame.
QStringList FrameNames();
std::optional<TUnitSimOptions> ParseUnitSimArguments(const QStringList& args, QString* error);
QString UnitSimUsage();

}  // namespace portiva::unitsim
