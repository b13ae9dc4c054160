// portiva-web: the receiver's web console, event history and metrics for browsers. The composition
// root: reads the command line, builds the gateway, listens, and stops on SIGTERM or SIGINT.
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>
#include <exception>

#include "common/clock.h"
#include "common/local_time.h"
#include "common/stop_signal_watcher.h"
#include "web/web_gateway.h"
#include "web/web_options.h"

using namespace portiva;

namespace {

// Writes one line to stderr in the local 8-bit encoding and flushes it at once; gateway log lines
// and start-up errors both go through here.
void Err(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
}

// On failure sets `error` to "path: reason" and returns empty bytes. On success it leaves `error`
// as it was, so callers start with an empty error and test it after each call.
QByteArray ReadFile(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return {};
  }
  return file.readAll();
}

// Builds the server TLS settings from the PEM files named by --tls-cert and --tls-key. Returns
// nullopt with `error` set when a file cannot be read or holds no usable certificate or key.
std::optional<QSslConfiguration> TlsOf(const TWebOptions& o, QString& error) {
  const QByteArray certPem = ReadFile(o.tlsCert, error);
  if (!error.isEmpty()) return std::nullopt;
  const QByteArray keyPem = ReadFile(o.tlsKey, error);
  if (!error.isEmpty()) return std::nullopt;
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certPem, QSsl::Pem);
  // The key is tried as RSA first, and as EC only when that yields a null key.
  QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
  if (key.isNull()) key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
  if (chain.isEmpty() || key.isNull()) {
    error = QStringLiteral("--tls-cert/--tls-key: no PEM certificate or private key");
    return std::nullopt;
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  // Starts from Qt's defaults, allows only TLS 1.2 and later, and asks the browsers for no
  // certificate.
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  return tls;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Every row of a 65,535-unit table works out two local times when it arrives and when it is sorted.
  ReadTimeZoneOnce();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("portiva-web"));
  // Qt's HTTP layer warns at every refused WebSocket upgrade; the gateway logs its own line.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver.warning=false"));
  // Any std::exception from parsing or setup, including a listen failure thrown by Listen, ends
  // the program with exit code 1. Bad options or unreadable files give 2, and --help gives 0.
  try {
    const TWebOptionsResult parsed = ParseWebOptions(app.arguments().mid(1));
    if (parsed.help) {
      std::fputs(WebUsage().toLocal8Bit().constData(), stdout);
      return 0;
    }
    if (!parsed.options) {
      Err(QStringLiteral("portiva-web: ") + parsed.error);
      Err(WebUsage());
      return 2;
    }
    const TWebOptions& o = *parsed.options;
    QString error;
    TWebGatewaySetup setup;
    setup.receiverAddress = o.receiverAddress;
    setup.receiverPort = o.receiverPort;
    setup.login = o.login;
    // Only the file's first line is the password, trimmed of surrounding whitespace. A read
    // failure leaves it empty and sets `error`, which stops start-up below before TLS is tried.
    if (!o.passwordFile.isEmpty()) {
      setup.password = QString::fromUtf8(ReadFile(o.passwordFile, error).split('\n').value(0)).trimmed();
    }
    std::optional<QSslConfiguration> tls;
    if (error.isEmpty() && !o.tlsCert.isEmpty()) tls = TlsOf(o, error);
    if (!error.isEmpty()) {
      Err(QStringLiteral("portiva-web: ") + error);
      return 2;
    }

    // The clock is declared before the gateway so it is destroyed after it; the gateway keeps a
    // reference to the clock.
    TSystemClock clock;
    TWebGateway gateway(clock, setup);
    QObject::connect(&gateway, &TWebGateway::log, [](const QString& line) { Err(line); });
    TStopSignalWatcher stopSignals;
    // A stop signal first ends every session and the receiver link, then leaves the event loop so
    // that main returns.
    QObject::connect(&stopSignals, &TStopSignalWatcher::stopRequested, &app, [&gateway](int) {
      gateway.Stop();
      QCoreApplication::quit();
    });
    // Listen returns the port actually bound, and that is the port printed.
    const quint16 port = gateway.Listen(o.listenAddress, o.listenPort, tls);
    std::printf("Listening on %s://%s:%u\n", tls ? "https" : "http", o.listenAddress.toString().toLatin1().constData(),
                unsigned(port));
    std::fflush(stdout);
    return app.exec();
  } catch (const std::exception& e) {
    Err(QStringLiteral("portiva-web: ") + QString::fromUtf8(e.what()));
    return 1;
  }
}
