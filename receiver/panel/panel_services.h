#pragma once
// TPanelServices: the receiver parts that the interpreter, the frame handlers and the unit commands
// all work with (unit table, database, transport, log, settings, clock, sounds, status, registry
// hooks), bundled so each of them takes one argument. Main thread only; borrows everything, which
// must outlive it.

#include <QByteArray>

namespace portiva {

class TClock;
class TEventSounds;
class TPanelTransport;
class TReceiverLog;
class TReceiverStatus;
class TRegistryHooks;
class TSettings;
class TUnitDatabase;
class TUnitTable;

// Event sounds by what they announce.
enum EventSoundIndex : int {
  kSoundCommandSent = 0,
  kSoundRefusedOrNack = 1,
  kSoundCommandBuffered = 4,
  kSoundCommandDelivered = 5,
  kSoundFirmwareWatch = 7,
};

struct TPanelServices {
  TUnitTable& units;
  TUnitDatabase& database;
  TPanelTransport& transport;
  TReceiverLog& log;
  TSettings& settings;
  const TClock& clock;
  TEventSounds& sounds;
  TReceiverStatus& status;
  TRegistryHooks& hooks;

  // A built frame made ready for the unit: EncryptIfNeed under the EncryptionKey setting (with
  // `advance` the unit's frame ID goes up first; an encryption failure is reported with the place
  // "EncryptIfNeed" and the frame goes out plain), then the check byte.
  QByteArray FinishFrame(int unit, QByteArray frame, bool advance) const;
};

}  // namespace portiva
