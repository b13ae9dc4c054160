#pragma once
// Date-time texts of the logs and the windows ("yyyy.mm.dd hh:nn:ss[.zzz]").

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace portiva {

QString DateTimeText(const QDateTime& t);    // "yyyy.MM.dd hh:mm:ss"
QString DateTimeTextMs(const QDateTime& t);  // "yyyy.MM.dd hh:mm:ss.zzz"
// Writes DateTimeText(t) (19 characters) or, withMs, DateTimeTextMs(t) (23) into out for a valid
// time of a four-digit year; false, with nothing usable in out, for any other. Made by hand rather
// than through QDateTime::toString: every log line and event line pays for it on the main thread.
bool PutDateTimeText(char16_t* out, const QDateTime& t, bool withMs);
QString NowText();                           // local time now, as DateTimeText
QString NowTextMs();                         // local time now, as DateTimeTextMs

// "<days>d. hh:mm:ss": whole days, then the rest of the day (1.5 days -> "1d. 12:00:00"). A negative
// duration shows its days with the sign and the rest without it (-1.5 days -> "-1d. 12:00:00").
QString DurationText(qint64 seconds);

// Whole seconds from t until now; negative when t lies in the future.
qint64 SecondsAgo(const QDateTime& t, const QDateTime& now = QDateTime::currentDateTime());

// Up to 8 bytes, first most significant (as r), read as seconds since 1970-01-01 00:00 UTC; the
// result is a UTC date-time, so its fields are those of the Unix time. Throws as r for 9 or more bytes.
QDateTime UnixBytesToDateTime(QByteArrayView bytes);

}  // namespace portiva
