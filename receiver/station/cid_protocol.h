#pragma once
// TCidProtocol: events as Contact ID receiver lines ("5RRL 18AAAAQEEEGGZZZ" + DC4), each
// acknowledged by ACK, with a heartbeat line when idle. Main thread only; owns transport and queue.

#include "receiver/station/ms_protocol.h"

namespace portiva {

class TCidProtocol final : public TAbstractMsProtocol {
  Q_OBJECT
 public:
  static constexpr char kAck = 0x06;
  static constexpr char kNak = 0x15;
  static constexpr char kDc4 = 0x14;

  // Starts the queue pass, the reconnect timer and (with PingInvToMonitSoft) the heartbeat.
  TCidProtocol(std::unique_ptr<TByteLink> transport, TSettings& settings, const TClock& clock,
               const TMsTimings& timings = {}, QObject* parent = nullptr);
  ~TCidProtocol() override;

  // "1011", 11 blanks, "@", 4 blanks, DC4: 21 bytes.
  static QByteArray HeartbeatLine();
  // The heartbeat line; the arguments are not used.
  QByteArray BuildHeartbeat(qint32 receiverNumber, qint32 lineNumber, const QString& account) override;
  // The single ACK byte.
  QByteArray BuildAck(qint32 receiverNumber, qint32 lineNumber, const QString& account) override;
  void ProcessQueue() override;
  int GetQueueCount() const override { return queue_.Count(); }
  void AddToQueue(std::unique_ptr<TAbstractMsData> data) override;
  std::vector<std::unique_ptr<TAbstractMsData>> TakePending() override;

  // Line texts without the DC4.
  QByteArray FormatCidEvent(const TMsCidEvent& event) const override;
  QByteArray FormatComTrouble(const TMsComTrouble& event) const override;
  QByteArray FormatComRestore(const TMsComRestore& event) const override;
  QByteArray FormatPing(const TMsPing& ping) const override;

 protected:
  void DataReceived(const QByteArray& text) override;
  void Heartbeat() override;

 private:
  enum class SentKind { None, Heartbeat, Event };
  // The station's ACK (accepted) or NAK for what went out last.
  void HandleAck(bool accepted);

  TListWithEvent<TAbstractMsData> queue_;
  SentKind lastSentKind_ = SentKind::None;
  bool ackOwed_ = false;  // the station asked for an acknowledgement
};

}  // namespace portiva
