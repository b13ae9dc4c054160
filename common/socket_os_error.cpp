#include "common/socket_os_error.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace portiva {

namespace {

// The highest errno Linux defines is below this.
constexpr int kErrnoLimit = 134;

QString SystemText(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

// The system number whose message Qt passed on, or whose case Qt names with a text of its own.
int NumberOfText(const QString& qtText) {
  static const struct {
    const char* text;
    int number;
  } kQtTexts[] = {{"Host unreachable", EHOSTUNREACH},
                  {"Network unreachable", ENETUNREACH},
                  {"Connection timed out", ETIMEDOUT}};
  for (const auto& known : kQtTexts) {
    if (qtText == QLatin1String(known.text)) return known.number;
  }
  for (int number = 1; number < kErrnoLimit; ++number) {
    if (qtText == SystemText(number)) return number;
  }
  return 0;
}

}  // namespace

TOsSocketError OsSocketError(QAbstractSocket::SocketError error, const QString& qtText) {
  int number = 0;
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      number = ECONNREFUSED;
      break;
    case QAbstractSocket::SocketTimeoutError:
      number = ETIMEDOUT;
      break;
    default:
      number = NumberOfText(qtText);
      break;
  }
  return {number, number != 0 ? SystemText(number) : qtText};
}

TOsSocketError PeerResetError() { return {ECONNRESET, SystemText(ECONNRESET)}; }

TPeerResetProbe::TPeerResetProbe(QAbstractSocket& socket) : QObject(&socket), socket_(socket) {
  connect(&socket, &QAbstractSocket::stateChanged, this, &TPeerResetProbe::Watch);
  Watch(socket.state());
}

TPeerResetProbe::~TPeerResetProbe() { Release(); }

void TPeerResetProbe::Watch(QAbstractSocket::SocketState state) {
  if (state == QAbstractSocket::ConnectedState && descriptor_ < 0 && socket_.socketDescriptor() >= 0) {
    descriptor_ = ::fcntl(int(socket_.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  } else if (state == QAbstractSocket::UnconnectedState) {
    Release();
  }
}

void TPeerResetProbe::Release() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  descriptor_ = -1;
}

bool TPeerResetProbe::PeerReset() const {
  if (descriptor_ < 0) return false;
  tcp_info info{};
  socklen_t size = sizeof(info);
  if (::getsockopt(descriptor_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
  // A peer that says goodbye leaves the connection waiting for our close; a reset ends it at once.
  return info.tcpi_state == TCP_CLOSE;
}

}  // namespace portiva
