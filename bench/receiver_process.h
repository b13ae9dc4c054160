#pragma once
// What the load tools share: loopback addresses and ACK keys for plain POSIX sockets, the real
// receiver as a child process on a scratch data folder (headless, or its window on the offscreen
// platform), its memory, and a unit database with all 65,535 units in use. Test tooling only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <functional>

#include "common/file_utils.h"
#include "common/unit_id_codec.h"

namespace portiva::bench {

inline sockaddr_in Loopback(quint16 port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Unit ID and frame ID of an ACK: the key its send time is filed under.
inline quint32 Key(int unit, quint16 frameId) { return (quint32(unit) << 16) | frameId; }
inline quint32 AnswerKey(QByteArrayView frame) {
  if (frame.size() < 8) return 0xFFFFFFFF;
  return Key(UnitIdFromBytes(frame.sliced(4, 4)), quint16((quint8(frame[2]) << 8) | quint8(frame[3])));
}

// A database whose 65,535 units are all in use, each with an IMEI, an address and an account.
inline void WriteFullDatabase(const QString& dir) {
  constexpr int kRecordSize = 48;
  constexpr int kRecordCount = 65536;
  QByteArray image(kRecordSize * kRecordCount, '\0');
  for (int unit = 1; unit < kRecordCount; ++unit) {
    char* r = image.data() + unit * kRecordSize;
    r[0] = 1;
    r[3] = 2;  // UDP
    const qint64 imei = 356938035000000LL + unit;
    std::memcpy(r + 5, &imei, 8);
    const quint32 ip = 0x0A000000u + quint32(unit);
    std::memcpy(r + 13, &ip, 4);
    const quint16 port = 4000;
    std::memcpy(r + 17, &port, 2);
    const quint32 seconds = 850'000'000u;
    std::memcpy(r + 19, &seconds, 4);
    std::memcpy(r + 23, &seconds, 4);
    const QByteArray account = QByteArray::number(unit, 16).toUpper().rightJustified(4, '0');
    std::memcpy(r + 30, account.constData(), size_t(account.size()));
    r[38] = '3';
  }
  QFile db(dir + QStringLiteral("/Portiva.db"));
  db.open(QIODevice::WriteOnly);
  db.write(image);
}

// The receiver program on a scratch data folder, killed when this goes. extraIni follows the
// [ReceiverSettings] section (sections of its own, or keys of that section); prepare runs on the
// folder before the start.
class ReceiverProcess {
 public:
  ReceiverProcess(const QString& program, bool window, const QByteArray& extraIni, quint16 panelPort,
                  const std::function<void(const QString& dir)>& prepare = {}, bool sounds = true) {
    const QString dir = dir_.path() + QLatin1Char('/');
    WriteStringToFile(dir + QStringLiteral("appSettings.ini"),
                      "[General]\nFullLog=0\nPlaySounds=" + QByteArray(sounds ? "1" : "0") +
                          "\n[ReceiverSettings]\nTcpUdpSrvPort=" + QByteArray::number(panelPort) + "\n" + extraIni);
    if (prepare) prepare(dir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--data-dir"), dir};
    if (!window) args.prepend(QStringLiteral("--headless"));
    process_.start(program, args);
    process_.waitForStarted();
    for (int i = 0; i < 400 && !Log().contains("Server Listen UDP Port"); ++i) QThread::msleep(50);
  }
  ~ReceiverProcess() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  QString Dir() const { return dir_.path(); }
  QByteArray Log() const {
    QByteArray all;
    const QDir days(dir_.path() + QStringLiteral("/Log/All msg"));
    for (const QString& day : days.entryList({QStringLiteral("*.log")})) all += ReadFileToString(days.filePath(day));
    return all;
  }
  // Resident memory in MB; 0 when it cannot be read.
  double RssMb() const {
    const QByteArray status = ReadFileToString(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    const int at = status.indexOf("VmRSS:");
    if (at < 0) return 0;
    return status.mid(at + 6, status.indexOf('\n', at) - at - 6).trimmed().split(' ').first().toDouble() / 1024.0;
  }

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

}  // namespace portiva::bench
