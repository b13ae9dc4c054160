#pragma once
// Entries of a unit's command buffer: "name=frame", the frame being the finished bytes (encrypted
// when needed, check byte included) kept one character per byte. Pure functions; any thread.

#include <QByteArray>
#include <QString>

namespace portiva {

struct TBufferedCommand {
  QString name;
  QByteArray frame;
};

QString CommandBufferEntry(const QString& name, const QByteArray& frame);
// Split at the first "=" (names never hold one; frames may).
TBufferedCommand ParseCommandBufferEntry(const QString& entry);

}  // namespace portiva
