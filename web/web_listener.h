#pragma once
// TWebListener: the gateway's listening socket, plain or TLS. Every connection reads at most
// kReadBufferBytes ahead of what the HTTP layer has taken, so no request body can make the gateway
// hold more (the HTTP layer of Qt 6.4 has no limit of its own). Main thread only; owned by the HTTP
// server it is bound to.

#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

namespace portiva {

class TWebListener : public QTcpServer {
  Q_OBJECT
 public:
  static constexpr qint64 kReadBufferBytes = 64 * 1024;

  explicit TWebListener(std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
  bool Tls() const { return tls_.has_value(); }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  std::optional<QSslConfiguration> tls_;
};

}  // namespace portiva
