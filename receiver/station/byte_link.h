#pragma once
// TByteLink: a link that carries bytes to a device (serial port or TCP client), as the station
// protocols and the GSM modem see it. Main thread only; owned by the object that uses it.

#include "common/byte_text.h"
#include "receiver/config/settings_enums.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QObject>
#include <QString>

namespace portiva {

class TByteLink : public QObject {
  Q_OBJECT
 public:
  ~TByteLink() override = default;

  TMsCommunicationTypeEnum CommType() const { return commType_; }

  virtual bool IsOpen() const = 0;
  virtual void Open() = 0;
  // A link that was open has reported closed() by the time Close returns.
  virtual void Close() = 0;
  // Sends nothing while the link is not open.
  virtual void Send(const QByteArray& text) = 0;
  // The debug copies are then made only while the category's debug output is on (it may be turned
  // on while the link runs); without one, while someone listens to debug().
  void SetDebugCategory(const QLoggingCategory& category) { debugCategory_ = &category; }

 signals:
  // Events are signals named after the events without "On"; the emitting transport is the sender.
  void data(const QByteArray& text);                  // OnData: a block as received
  void opened(const QString& text);                   // OnOpen
  void closed(const QString& text);                   // OnClose
  // OnError; reason: the system's words alone, for an owner that words the report itself.
  void error(const QString& text, int code, const QString& reason);
  void debug(const QString& text);                    // OnDebug: copies of what went in and out

 protected:
  explicit TByteLink(TMsCommunicationTypeEnum commType, QObject* parent = nullptr)
      : QObject(parent), commType_(commType) {}
  // A received block goes to data(); its debug copy "<tag> [DEBUG] from: [...]" follows.
  void Deliver(const QByteArray& text, QLatin1StringView tag) {
    if (text.isEmpty()) return;
    emit data(text);
    Debug(tag, QLatin1StringView(" [DEBUG] from: ["), text);
  }
  // The debug copy "<tag> [DEBUG]   to: [...]" of a block sent.
  void DebugSent(const QByteArray& text, QLatin1StringView tag) {
    Debug(tag, QLatin1StringView(" [DEBUG]   to: ["), text);
  }

 private:
  // The debug texts cost a rendering of every block: made only while someone listens.
  void Debug(QLatin1StringView tag, QLatin1StringView what, const QByteArray& text) {
    if (debugCategory_ && !debugCategory_->isDebugEnabled()) return;
    if (!isSignalConnected(QMetaMethod::fromSignal(&TByteLink::debug))) return;
    emit debug(QString(tag) + what + ControlCharsToText(text) + QLatin1Char(']'));
  }

  const TMsCommunicationTypeEnum commType_;
  const QLoggingCategory* debugCategory_ = nullptr;
};

}  // namespace portiva
