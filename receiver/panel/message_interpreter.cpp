#include "receiver/panel/message_interpreter.h"

#include <QTcpSocket>
#include <exception>

#include "common/byte_text.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/frame_validator.h"
#include "receiver/panel/panel_transport.h"
#include "receiver/panel/unit_id_codec.h"
#include "receiver/registry/unit_search.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/registry/unit_text.h"

namespace portiva {

namespace {

// "Receive from TCP 10.0.0.5:4000 (9 b.): " or, for SMS, "Receive SMS from +370... (9 b.): ".
QString ReceiveText(int channel, const QString& address, int port, int size) {
  if (channel == kChannelSms) {
    return QStringLiteral("Receive %1 from %2 (%3 b.): ").arg(ChannelName(channel), address).arg(size);
  }
  return QStringLiteral("Receive from %1 %2:%3 (%4 b.): ").arg(ChannelName(channel), address).arg(port).arg(size);
}

}  // namespace

MessageInterpreter::MessageInterpreter(TUnitTable& units, TSettings& settings, PanelTransport& transport,
                                       ReceiverLog& log)
    : units_(units), settings_(settings), transport_(transport), log_(log) {}

void MessageInterpreter::ProcessRecMsg(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                                       const QString& address) {
  try {
    const bool fullLog = settings_.FullLog;
    const QString receivedHex = Hex(frame);
    const FrameVerdict verdict = ValidateFrame(frame, settings_.EncryptionKey,
                                               [this](const QString& imei) { return FindUnitByImei(units_, imei); });

    // In full-log mode the receive line stands alone with the raw bytes; otherwise its text
    // becomes the prefix of the frame's own line.
    QString prefix = ReceiveText(channel, address, port, int(frame.size()));
    if (fullLog) {
      log_.LogSystem(prefix + (channel == kChannelSms ? receivedHex : QStringLiteral("0x") + receivedHex),
                     verdict.unit, 0);
      prefix.clear();
    }

    if (!verdict.valid) {
      ParseError(channel, connection, frame, port, address, verdict.error, verdict.plain);
      return;
    }
    if (verdict.plain != frame && fullLog) {
      log_.LogSystem(QStringLiteral("[%1]decrypted msg(%2): %3")
                         .arg(verdict.mode)
                         .arg(verdict.plain.size())
                         .arg(Hex(verdict.plain)),
                     verdict.unit, 0);
    }

    const int unit = verdict.unit;
    if (channel != kChannelSms) RecordRoute(unit, channel, connection, port, address);
    const quint8 type = quint8(verdict.plain.at(0));
    log_.LogSystem(prefix + QStringLiteral("[Unit %1] Type 0x%2")
                                .arg(UnitIdText(unit))
                                .arg(QString::number(type, 16).rightJustified(2, QLatin1Char('0')).toUpper()),
                   unit, 0);
    transport_.SendACK(unit, verdict.plain);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("ProcessRecMsg"), e);
  }
}

void MessageInterpreter::ParseError(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                                    const QString& address, const QString& error, const QByteArray& plain) {
  const QString receivedHex = Hex(frame);
  if (channel == kChannelSms) {
    log_.LogImportant(QStringLiteral("Parse Error!! [ErrTxt=%1] Msg from %2 %3 (%4:) 0x%5")
                          .arg(error, ChannelName(channel), address)
                          .arg(frame.size())
                          .arg(receivedHex));
    return;
  }
  log_.LogImportant(QStringLiteral("Parse Error!! [ErrTxt=%1] Msg from %2 %3:%4 (%5:) 0x%6")
                        .arg(error, ChannelName(channel), address)
                        .arg(port)
                        .arg(frame.size())
                        .arg(receivedHex));
  if (plain.size() < 8 || !IsUnitIdBytes(QByteArrayView(plain).sliced(4, 4))) return;
  const int unit = UnitIdFromBytes(QByteArrayView(plain).sliced(4, 4));
  if (!TUnitTable::IsValidId(unit)) return;
  RecordRoute(unit, channel, connection, port, address);
  transport_.SendNACK(unit, plain);
}

void MessageInterpreter::RecordRoute(int unit, int channel, QTcpSocket* connection, int port, const QString& address) {
  TUnitStruct& record = units_[unit];
  QTcpSocket* old = record.connection.data();
  record.channel = quint8(channel);
  record.connection = connection;
  record.address = address.left(15);
  record.port = port;
  if (old && old != connection) {
    try {
      log_.LogDisplay(QStringLiteral("[Unit %1] Close old tcp socket [%2:%3]")
                          .arg(UnitIdText(unit), old->peerAddress().toString())
                          .arg(old->peerPort()),
                      unit);
      old->abort();
    } catch (const std::exception& e) {
      log_.ReportError(QStringLiteral("ProcessRecMsg [Close old tcp]"), e);
    }
  }
}

}  // namespace portiva
