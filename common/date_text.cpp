#include "common/date_text.h"

#include "common/byte_text.h"

#include <QTime>

namespace portiva {

QString DateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")); }

QString DateTimeTextMs(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")); }

QString NowText() { return DateTimeText(QDateTime::currentDateTime()); }

QString NowTextMs() { return DateTimeTextMs(QDateTime::currentDateTime()); }

QString DurationText(qint64 seconds) {
  constexpr qint64 kSecondsPerDay = 86400;
  const qint64 days = seconds / kSecondsPerDay;  // truncates toward zero
  const int rest = static_cast<int>(qAbs(seconds % kSecondsPerDay));
  const QString timeOfDay = QTime(0, 0).addSecs(rest).toString(QStringLiteral("hh:mm:ss"));
  return QStringLiteral("%1d. %2").arg(days).arg(timeOfDay);
}

qint64 SecondsAgo(const QDateTime& t, const QDateTime& now) { return t.secsTo(now); }

QDateTime UnixBytesToDateTime(QByteArrayView bytes) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(r(bytes)), Qt::UTC);
}

}  // namespace portiva
