#pragma once
// TAbstractMsCommunication: the link to the monitoring station (serial port or TCP client) as the
// protocols see it. Main thread only; owned by the protocol object that uses it.

#include "receiver/config/settings_enums.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QString>

namespace portiva {

class TAbstractMsCommunication : public QObject {
  Q_OBJECT
 public:
  ~TAbstractMsCommunication() override = default;

  TMsCommunicationTypeEnum CommType() const { return commType_; }

  virtual bool IsOpen() const = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Sends nothing while the link is not open.
  virtual void Send(const QByteArray& text) = 0;

 signals:
  // Events are signals named after the events without "On"; the emitting transport is the sender.
  void data(const QByteArray& text);                  // OnData: a block as received
  void opened(const QString& text);                   // OnOpen
  void closed(const QString& text);                   // OnClose
  void error(const QString& text, int code);          // OnError
  void debug(const QString& text);                    // OnDebug: copies of what went in and out

 protected:
  explicit TAbstractMsCommunication(TMsCommunicationTypeEnum commType, QObject* parent = nullptr)
      : QObject(parent), commType_(commType) {}
  // The debug texts cost a rendering of every block: made only while someone listens.
  bool WantsDebug() const { return isSignalConnected(QMetaMethod::fromSignal(&TAbstractMsCommunication::debug)); }

 private:
  const TMsCommunicationTypeEnum commType_;
};

}  // namespace portiva
