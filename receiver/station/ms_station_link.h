#pragma once
// TMsStationLink: the receiver's side of the monitoring-station link: chooses, keeps or replaces
// the protocol-and-transport pair from the settings (ApplySettings), takes events (SendToMs) and
// keeps the link state the window and the viewers show: MsLinkUp, status text, "MS Online"
// (steady or blinking) and "Pending to MS:". With an event journal every event is written there
// before it is queued; the protocol holds a window of the oldest pending events and the rest is
// read back from the journal as the window empties. Main thread only; owns the protocol object;
// borrows the settings, log, sounds, clock and journal, which must outlive it.

#include "receiver/station/ms_protocol.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace portiva {

class TClock;
class TEventSounds;
class TReceiverLog;
class TEventJournal;
class TSettings;

enum class TMsStatusColour { Black, Green, Red };

class TMsStationLink : public QObject {
  Q_OBJECT
 public:
  TMsStationLink(TSettings& settings, TReceiverLog& log, TEventSounds& sounds, const TClock& clock,
                 const TMsTimings& timings = {}, QObject* parent = nullptr);
  // Frees the protocol object without reporting the close (the receiver is going away).
  ~TMsStationLink() override;
  TMsStationLink(const TMsStationLink&) = delete;
  TMsStationLink& operator=(const TMsStationLink&) = delete;

  // The monitoring-station steps of ApplySettings: keep the pair when the settings still describe
  // it, otherwise replace it (its pending events move to the new one, in order) or, with the
  // connection type None, destroy it; then open the transport. Never throws ("ApplySettings").
  void ApplySettings();

  // Before the first ApplySettings: the journal that keeps the events. The first protocol object
  // starts with the journal's pending events, in their order, before any new one.
  void AttachJournal(TEventJournal& journal);

  // Queues the event while a protocol object exists, whether or not the link is up; without one
  // the event is discarded. With a journal the event is written there first; when it cannot be
  // (full, or the file refuses writes) an event of a unit is not queued: the current journal group
  // fails, so its frame goes unanswered and the unit repeats it. Never throws ("SendToMs").
  void SendToMs(std::unique_ptr<TAbstractMsData> data);
  // Runs the action once the events handed over so far are on disk; never when one of them could
  // not be kept. Without a journal it runs at once.
  void AfterDurable(std::function<void()> action, std::function<void()> lost = {});
  // Deletes delivered and refused events older than EventHistoryDays; for an idle moment.
  void PruneHistory();
  // Whether an event made now would be kept: a protocol object exists. Producers ask this, not
  // MsLinkUp, so that events made while the link is down are sent once it is back.
  bool AcceptsEvents() const { return protocol_ != nullptr; }
  // A protocol object exists and speaks the Contact ID line protocol (accounts of 4 characters).
  bool IsCidLineProtocol() const;
  TAbstractMsProtocol* Protocol() const { return protocol_.get(); }

  bool MsLinkUp() const { return msLinkUp_; }
  QString StatusText() const { return statusText_; }
  TMsStatusColour StatusColour() const { return statusColour_; }
  bool MsOnlineBlinking() const { return msOnlineBlinking_; }
  int PendingCount() const { return pendingCount_; }

 signals:
  void msLinkUpChanged(bool up);
  void statusChanged(const QString& text, TMsStatusColour colour);  // "MS Comm St:"
  // Every start or stop of the blinking; viewer message 61 ("1" blinking, "0" steady).
  void msOnlineChanged(bool blinking);
  // The queue of the current protocol changed; viewer message 64 (the number in decimal).
  void pendingChanged(int count);

 private:
  enum class Wanted { Keep, Replace, Destroy, Leave };
  void ApplyStationSettings();
  bool Matches(const TAbstractMsProtocol& protocol) const;
  std::unique_ptr<TAbstractMsProtocol> MakeProtocol() const;
  void DestroyProtocol(std::vector<std::unique_ptr<TAbstractMsData>>* pending);
  void Subscribe(TAbstractMsProtocol& protocol);

  void OnLinkOpen(TByteLink* transport, const QString& text);
  void OnLinkClose(TByteLink* transport, const QString& text);
  void OnLinkError(TByteLink* transport, const QString& text, int code);
  void OnWaitAck(int timeoutMs);
  void OnAck();
  void OnMsOnlineTimeout();  // TimerOnce_MSOnlineTime
  void OnQueueChanged();
  // Writes the event to the journal; false when it cannot be kept there (reported once a minute).
  bool Keep(TAbstractMsData& data);
  void ReportNotKept(const QString& why);
  // Moves pending events from the journal into the protocol's window once it is half empty.
  void Refill();
  void UpdatePending();

  // "<port name><serialSuffix>" for a serial transport, tcpText for TCP.
  void SetLinkStatus(TByteLink* transport, const QString& serialSuffix, const QString& tcpText,
                     TMsStatusColour colour);
  void SetLinkUp(bool up);
  void SetStatus(const QString& text, TMsStatusColour colour);
  void SetBlinking(bool blinking);
  void SetPending(int count);

  TSettings& settings_;
  TReceiverLog& log_;
  TEventSounds& sounds_;
  const TClock& clock_;
  const TMsTimings timings_;
  std::unique_ptr<TAbstractMsProtocol> protocol_;

  bool msLinkUp_ = false;
  QString statusText_;
  TMsStatusColour statusColour_ = TMsStatusColour::Black;
  bool msOnlineBlinking_ = true;  // until the first answer
  QTimer timerOnceMsOnline_;
  // The minute of the hour when the station last failed to answer in time; none at start-up, so
  // that the first failure sounds whatever minute it falls in.
  int lastTimeoutMinute_ = -1;
  int pendingCount_ = 0;

  TEventJournal* journal_ = nullptr;
  qint64 lastQueuedId_ = 0;  // the newest journal row handed to the protocol
  qint64 pagedOut_ = 0;      // pending events only in the journal, after lastQueuedId_
  bool refilling_ = false;
  QDateTime lastNotKeptReport_;
};

}  // namespace portiva
