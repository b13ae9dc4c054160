#pragma once
// TFrameCall: the working values of one ProcessRecMsg call, shared by the interpreter and the
// frame handlers; nothing in it outlives the call. Main thread only, inside the frame lock.

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include "receiver/registry/unit_struct.h"

namespace portiva {

struct TFrameCall {
  // The call's arguments.
  int channel = kChannelUnknown;    // 1 TCP, 2 UDP, 3 SMS
  QPointer<QTcpSocket> connection;  // TCP only
  QByteArray received;              // the frame as received
  int port = 0;                     // 0 for SMS
  QString address;                  // dotted IPv4, or the SMS sender's number

  int n = 0;                 // length of the frame as received
  QByteArray plain;          // the frame as validated (decrypted frames lack the check byte)
  int mode = 0;              // cipher mode that decrypted it, 0 for a plain frame
  int unit = -1;             // the unit the frame is for (after any redirection)
  int carriedUnit = -1;      // the unit ID the frame carried
  bool found = false;        // the unit was found by IMEI or account instead of its unit ID
  bool commandWindow = false;
  QString prefix;            // receive text in front of the type lines; empty in full-log mode
  TUnitStruct snapshot;      // the unit's record before this frame changed anything

  QString unitText = QStringLiteral("FFFF");
  quint8 type = 0;
  quint8 marker = 0;
  quint16 frameId = 0;
  QString frameImei;            // set by the identity handlers
  QByteArray frameFirmwareRaw;
  QString frameFirmwareText;
  bool changed = false;         // something shown for the unit changed
  QDateTime now;                // taken once at the start of the valid path
  bool ended = false;           // a handler ended the call: no follow-up
};

}  // namespace portiva
