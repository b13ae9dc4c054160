#pragma once
// TAbstractMsProtocol: the send-and-wait skeleton shared by the monitoring-station protocols: the
// timers (queue pass, reconnect, heartbeat), the acknowledgement wait, the resends of refused
// events and the passing-on of the transport's events. Main thread only; owns its transport; borrows the settings
// and the clock, which must outlive it.

#include "receiver/config/settings_enums.h"
#include "receiver/station/byte_link.h"
#include "receiver/station/list_with_event.h"
#include "receiver/station/ms_data.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <exception>
#include <memory>
#include <vector>

namespace portiva {

class TClock;
class TSettings;

// The protocol's intervals and the station link's in-memory window; tests shorten them, the
// receiver uses the defaults.
struct TMsTimings {
  int queuePassMs = 100;
  int reconnectMs = 10000;
  int heartbeatSecondMs = 1000;  // the length of one second of PingInvToMonitSoft
  int cidAckTimeoutMs = 2000;
  int siaAckTimeoutMs = 20000;
  int queueWindow = 1000;  // pending events the protocol holds in memory; the others wait in the journal
};

class TAbstractMsProtocol : public QObject, public TMsDataFormatter {
  Q_OBJECT
 public:
  // A refused event goes out this many times more; refused again, it leaves the queue as refused.
  static constexpr int kResendsAfterRefusal = 3;

  // Stops the timers, discards the queue, then closes and frees
  // the transport (the close is not reported: the owner closes first when it wants that).
  ~TAbstractMsProtocol() override;
  TAbstractMsProtocol(const TAbstractMsProtocol&) = delete;
  TAbstractMsProtocol& operator=(const TAbstractMsProtocol&) = delete;

  TMsProtcolEnum GetProtocolType() const { return protocolType_; }
  // The settings were applied: the heartbeat follows PingInvToMonitSoft (0: none); an unchanged
  // interval keeps the running period.
  void ArmHeartbeat();
  virtual QByteArray BuildHeartbeat(qint32 receiverNumber, qint32 lineNumber, const QString& account) = 0;
  virtual QByteArray BuildAck(qint32 receiverNumber, qint32 lineNumber, const QString& account) = 0;
  // One pass of send-and-wait; runs every queuePassMs and after each AddToQueue.
  virtual void ProcessQueue() = 0;
  virtual int GetQueueCount() const = 0;
  // Gives the text to the transport when it is open; otherwise nothing.
  void SendRaw(const QByteArray& text);
  // data.Accept(this); empty for no data.
  QByteArray FormatData(const TAbstractMsData* data) const { return data ? data->Accept(this) : QByteArray(); }
  // Queues the event (the protocol owns it from here on) and runs a queue pass at once.
  virtual void AddToQueue(std::unique_ptr<TAbstractMsData> data) = 0;
  // Removes every queued event, oldest first, and hands them over (heartbeats are left out):
  // pending events outlive the replacement of the protocol object.
  virtual std::vector<std::unique_ptr<TAbstractMsData>> TakePending() = 0;

  // The transport's CommType; None without a transport.
  TMsCommunicationTypeEnum GetCommType() const;
  TByteLink* Transport() const { return transport_.get(); }
  // "[MS] [CID] " or "[MS] [SIA] ".
  const QString& Prefix() const { return prefix_; }
  int HeartbeatIntervalMs() const { return heartbeatTimer_.isActive() ? heartbeatTimer_.interval() : 0; }

 signals:
  void important(const QString& text);    // OnImportant
  void errorText(const QString& text);    // OnErrorText
  void info(const QString& text);         // OnInfo (neither protocol fires it)
  void waitAck(int timeoutMs);            // OnWaitAck: a message went out, an answer is awaited
  void ack();                             // OnAck
  // The transport's events with the protocol's prefix before the text; the transport is the sender.
  void linkOpen(TByteLink* transport, const QString& text);
  void linkClose(TByteLink* transport, const QString& text);
  void linkError(TByteLink* transport, const QString& text, int code);
  void linkDebug(TByteLink* transport, const QString& text);
  void queueChanged(int count);           // OnQueueChanged
  // An event went out to the station; the station answered it (Pending: refused, to be sent again).
  void eventSent(const TAbstractMsData& data);
  void eventAnswered(const TAbstractMsData& data, TJournalState state, const QString& answer);
  // An exception caught in one of the protocol's handlers (timers, transport events).
  void failure(const QString& place, const QString& message);

 protected:
  TAbstractMsProtocol(TMsProtcolEnum protocolType, std::unique_ptr<TByteLink> transport,
                      TSettings& settings, const TClock& clock, const TMsTimings& timings, QObject* parent);

  // The transport's OnData.
  virtual void DataReceived(const QByteArray& text) = 0;
  // The transport's OnOpen; passes it on as linkOpen.
  virtual void TransportOpened(const QString& text);
  // The heartbeat timer.
  virtual void Heartbeat() = 0;

  QDateTime Now() const;
  // False while an answer is awaited or the pacing holds the next send back.
  bool MaySendNow() const;
  // A message went out: wait timeoutMs for its answer, then pace by MsgInvToMonitSoft.
  void StartWait(int timeoutMs);
  // The awaited answer came (or anything that ends the wait): clears the deadline, fires ack.
  void EndWait();
  // Sets only the pacing (for what goes out without awaiting an answer).
  void StartPacing(const QDateTime& now);
  // After an answer: the next queue pass runs when the pacing ends, at once when it has ended
  // already, so a station that answers fast gets the next message without waiting for a pass.
  void ProcessQueueWhenPaced();

  // The station refused the event (answer "NAK", "DUH"): true when it was the last refusal it
  // gets, reported as important; the caller then removes it from the queue.
  bool RefusedForGood(TAbstractMsData& data, const QString& answer);
  // Runs work, reporting an exception as failure(place, ...).
  template <typename F>
  void Guarded(const char* place, F work) noexcept;

  TSettings& settings_;
  const TClock& clock_;
  const TMsTimings timings_;
  QDateTime ackDeadline_;   // null when nothing is awaited
  QDateTime nextSendTime_;  // null before the first send

 private:

  const TMsProtcolEnum protocolType_;
  const QString prefix_;
  std::unique_ptr<TByteLink> transport_;
  QTimer heartbeatTimer_;
  QTimer queueTimer_;
  QTimer pacingTimer_;  // single shot: the end of the pacing after an answer
  QTimer reconnectTimer_;
};

template <typename F>
void TAbstractMsProtocol::Guarded(const char* place, F work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    emit failure(QString::fromLatin1(place), QString::fromUtf8(e.what()));
  } catch (...) {
    emit failure(QString::fromLatin1(place), QStringLiteral("unknown exception"));
  }
}

}  // namespace portiva
