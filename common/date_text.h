#pragma once
// Date-time texts of the logs and the windows ("yyyy.mm.dd hh:nn:ss[.zzz]").

#include <QDateTime>
#include <QString>

namespace portiva {

QString DateTimeText(const QDateTime& t);    // "yyyy.MM.dd hh:mm:ss"
QString DateTimeTextMs(const QDateTime& t);  // "yyyy.MM.dd hh:mm:ss.zzz"
QString NowText();                           // local time now, as DateTimeText
QString NowTextMs();                         // local time now, as DateTimeTextMs

}  // namespace portiva
