#pragma once
// Timer helpers keyed by text: TWatchDog and TPStringList_SelfDeletingItems run one one-shot timer per
// key; TSimpleWatchDog runs a single one. Single thread: create, use and destroy them on the thread whose
// event loop fires their timers. The helper owns its timers; destroying it frees them without firing.
//
// Events are Qt signals named after the events they stand for, without the "On" (OnTimeout ->
// timeout, OnItemDeleted -> itemDeleted); the sender is the emitting helper (QObject::sender() or the
// object captured at connect). A handler may start, stop or clear keys, or destroy the helper.

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>

namespace portiva {

// The shared part: an interval fixed at construction and a list of key -> one-shot timer.
// Keys compare case-insensitively; an expired key reports the spelling it was first started with.
class TKeyedTimers : public QObject {
 public:
  ~TKeyedTimers() override;

  int Interval() const { return intervalMs_; }
  // Lists the key with a new timer, or restarts its timer from zero when it is listed already.
  void Start(const QString& key);
  // Frees the key's timer and removes the key; an unknown key is ignored.
  void Stop(const QString& key);
  // Frees all timers and empties the list, firing nothing.
  void Clear();

 protected:
  TKeyedTimers(int intervalMs, QObject* parent);
  bool IsListed(const QString& key) const;
  // Called after the expired key's timer is freed and the key removed.
  virtual void Expired(const QString& key) = 0;

 private:
  struct Entry {
    QString key;  // as first started
    std::unique_ptr<QTimer> timer;
  };
  void OnTimerExpired(const QString& folded, QTimer* timer);

  const int intervalMs_;
  std::map<QString, Entry> entries_;  // by case-folded key
};

class TWatchDog : public TKeyedTimers {
  Q_OBJECT
 public:
  explicit TWatchDog(int intervalMs, QObject* parent = nullptr) : TKeyedTimers(intervalMs, parent) {}

 signals:
  void timeout(const QString& key);  // OnTimeout(Sender, Key)

 protected:
  void Expired(const QString& key) override { emit timeout(key); }
};

class TPStringList_SelfDeletingItems : public TKeyedTimers {
  Q_OBJECT
 public:
  explicit TPStringList_SelfDeletingItems(int intervalMs, QObject* parent = nullptr)
      : TKeyedTimers(intervalMs, parent) {}

  bool Contains(const QString& key) const { return IsListed(key); }

 signals:
  void itemDeleted();  // OnItemDeleted(Sender)

 protected:
  void Expired(const QString&) override { emit itemDeleted(); }
};

// One timer with an interval fixed at construction, created stopped.
class TSimpleWatchDog : public QObject {
  Q_OBJECT
 public:
  explicit TSimpleWatchDog(int intervalMs, QObject* parent = nullptr);

  void Restart();  // stops and starts, counting from zero
  void Stop();
  bool Running() const { return timer_.isActive(); }

 signals:
  void timeout();  // OnTimeout(Sender); the timer is stopped when it fires

 private:
  QTimer timer_;
};

}  // namespace portiva
