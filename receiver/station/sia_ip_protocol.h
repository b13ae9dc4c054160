#pragma once
// TSiaIpProtocol: events as SIA DC-09 messages (ADM-CID data, no encryption, no timestamp) with
// per-account sequence numbers; three sends per message and connection, a NULL message as
// heartbeat. Main thread only; owns transport, queue and sequence counters.

#include "receiver/station/ms_protocol.h"
#include "receiver/station/seq_holder.h"
#include "receiver/station/sia_format.h"

namespace portiva {

// One queued message: the event, the sequence number it was given when queued, the sends left.
struct TSiaMsData {
  static constexpr quint16 kSends = 3;
  std::unique_ptr<TAbstractMsData> Data;
  qint32 Sequence = 0;
  quint16 RetriesLeft = kSends;
};

class TSiaIpProtocol final : public TAbstractMsProtocol {
  Q_OBJECT
 public:
  TSiaIpProtocol(std::unique_ptr<TByteLink> transport, TMsSiaIpTokenEnum token, TSettings& settings,
                 const TClock& clock, const TMsTimings& timings = {}, QObject* parent = nullptr);
  ~TSiaIpProtocol() override;

  TMsSiaIpTokenEnum Token() const { return token_; }

  // Whole frames of a NULL or an ACK message, each with the account's next sequence number.
  QByteArray BuildHeartbeat(qint32 receiverNumber, qint32 lineNumber, const QString& account) override;
  QByteArray BuildAck(qint32 receiverNumber, qint32 lineNumber, const QString& account) override;
  void ProcessQueue() override;
  int GetQueueCount() const override { return queue_.Count(); }
  // Gives the event the next sequence number of its account and queues it with three sends.
  void AddToQueue(std::unique_ptr<TAbstractMsData> data) override;
  std::vector<std::unique_ptr<TAbstractMsData>> TakePending() override;

  // Message bodies (what follows the sequence number).
  QByteArray FormatCidEvent(const TMsCidEvent& event) const override;
  QByteArray FormatComTrouble(const TMsComTrouble& event) const override;
  QByteArray FormatComRestore(const TMsComRestore& event) const override;
  QByteArray FormatPing(const TMsPing& ping) const override;

 protected:
  void DataReceived(const QByteArray& text) override;
  void TransportOpened(const QString& text) override;
  void Heartbeat() override;

 private:
  void QueueHeartbeat();
  void HandleAnswer(const TSiaAnswer& answer);
  void CloseTransport();

  const TMsSiaIpTokenEnum token_;
  TListWithEvent<TSiaMsData> queue_;
  TSeqHolderArray sequences_;
};

}  // namespace portiva
