#include "common/date_text.h"

namespace portiva {

QString DateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")); }

QString DateTimeTextMs(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")); }

QString NowText() { return DateTimeText(QDateTime::currentDateTime()); }

QString NowTextMs() { return DateTimeTextMs(QDateTime::currentDateTime()); }

}  // namespace portiva
