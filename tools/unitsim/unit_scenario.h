#pragma once
// Runs a unit's scenario steps one after another over a TUnitLink: each frame waits for the
// receiver's ACK (or the timeout), commands from the receiver are answered with ACK, a unit number
// handed out on first contact becomes the unit's number. Main thread; owns its link and timers.

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

#include "tools/unitsim/unit_link.h"
#include "tools/unitsim/unitsim_options.h"

namespace portiva::unitsim {

class TUnitScenario : public QObject {
  Q_OBJECT
 public:
  using Printer = std::function<void(const QString&)>;
  TUnitScenario(const TUnitSimOptions& options, Printer print, QObject* parent = nullptr);

  void Start();
  int unit() const { return unit_; }
  int unanswered() const { return unanswered_; }

 signals:
  // After the last step and the linger time; ok when every frame was acknowledged.
  void finished(bool ok);

 private:
  void NextStep();
  void SendAndWait(const QByteArray& unsealed);
  void OnFrame(const QByteArray& bytes);
  void OnAckTimeout();
  QByteArray BuildNamedFrame(const QString& name);
  quint16 NextFrameId() { return ++frameId_; }
  int GapBeforeNext() const;

  TUnitSimOptions options_;
  Printer print_;
  TUnitLink link_;
  int unit_;
  quint16 frameId_ = 0;
  int step_ = -1;
  int pingsLeft_ = 0;
  int pingIntervalMs_ = 0;
  quint16 awaitedFrameId_ = 0;
  quint8 awaitedType_ = 0;
  bool awaiting_ = false;
  int unanswered_ = 0;
  QElapsedTimer sentAt_;
  QTimer ackTimer_;
  QTimer pauseTimer_;
};

}  // namespace portiva::unitsim
