#pragma once
// A loopback port for the load tools' receivers, free for TCP and UDP at the same time (0 when none
// was found). Test tooling only.

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

namespace portiva::bench {

inline quint16 FreePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    QTcpServer tcp;
    if (!tcp.listen(QHostAddress::AnyIPv4, 0)) continue;
    QUdpSocket udp;
    if (udp.bind(QHostAddress::AnyIPv4, tcp.serverPort())) return tcp.serverPort();
  }
  return 0;
}

}  // namespace portiva::bench
