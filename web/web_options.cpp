/*
 * Turns the portiva-web argument list into a TWebOptions, a help request or a one-line error, and
 * supplies the usage text. Each of the six flags takes the next argument as its value. --receiver
 * and --listen go through SplitHostPort, which checks for an IPv4 host and a port range. After the
 * loop, the required and paired flags are checked, and the first failure ends parsing.
 */
#include "web/web_options.h"

#include "common/ip_text.h"

namespace portiva {

namespace {

// "HOST:PORT" with an IPv4 address or "localhost"; port 1..65535, or 0 when allowed.
bool SplitHostPort(const QString& text, bool portZeroAllowed, QString& host, quint16& port) {
  // Splits at the last colon; a missing colon or one at position 0 (":80") fails. For example,
  // "localhost:8080" gives host "localhost" and port text "8080".
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon <= 0) return false;
  host = text.left(colon);
  // Maps the name to the loopback literal so that the IPv4 checks below can accept it.
  if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
  bool ok = false;
  const uint value = text.mid(colon + 1).toUInt(&ok);
  // Empty or non-digit port text fails toUInt. 70000 is rejected, and 0 passes only for --listen.
  if (!ok || value > 65535 || (value == 0 && !portZeroAllowed)) return false;
  port = quint16(value);
  // `host` and `port` are already written when this fails, so callers must ignore them on false.
  return QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol && IsValidIP(host);
}

}  // namespace

QString WebUsage() {
  return QStringLiteral(
      "Usage: portiva-web --receiver HOST:PORT --listen ADDR:PORT [--tls-cert FILE --tls-key FILE]\n"
      "                   [--login LOGIN --password-file FILE]\n"
      "The receiver's web console and metrics over HTTP(S).\n"
      "  --receiver HOST:PORT   the receiver's web API link port (WebViewerPort, default 40555)\n"
      "  --listen ADDR:PORT     where browsers connect; port 0 takes a free one and prints it\n"
      "  --tls-cert FILE        PEM certificate: serve HTTPS (with --tls-key)\n"
      "  --tls-key FILE         PEM private key of the certificate\n"
      "  --login LOGIN          the gateway's own link (metrics, /healthz) logs in with this user of\n"
      "  --password-file FILE   the receiver's viewerUsers.ini and the password in FILE (first line)\n"
      "Browser sessions log in with their own users; the receiver needs UseWebApiAuth=1.\n");
}

TWebOptionsResult ParseWebOptions(const QStringList& args) {
  TWebOptions o;
  bool haveReceiver = false;
  bool haveListen = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    // Help wins only if it comes before any bad argument, so "--bogus --help" yields the
    // unknown-argument error.
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) return {std::nullopt, true, {}};
    static const QStringList kWithValue{QStringLiteral("--receiver"), QStringLiteral("--listen"),
                                        QStringLiteral("--tls-cert"), QStringLiteral("--tls-key"),
                                        QStringLiteral("--login"), QStringLiteral("--password-file")};
    // Anything else fails, including bare positional words.
    if (!kWithValue.contains(arg)) return {std::nullopt, false, QStringLiteral("unknown argument: %1").arg(arg)};
    if (i + 1 >= args.size()) return {std::nullopt, false, QStringLiteral("%1 needs a value").arg(arg)};
    // The value is taken as is, even if it looks like a flag, so "--login --listen" sets login to
    // "--listen".
    const QString value = args[++i];
    if (arg == QLatin1String("--receiver")) {
      // A repeated flag overwrites the earlier value.
      if (!SplitHostPort(value, false, o.receiverAddress, o.receiverPort)) {
        return {std::nullopt, false, QStringLiteral("--receiver: not an IPv4 HOST:PORT: %1").arg(value)};
      }
      haveReceiver = true;
    } else if (arg == QLatin1String("--listen")) {
      QString host;
      if (!SplitHostPort(value, true, host, o.listenPort)) {
        return {std::nullopt, false, QStringLiteral("--listen: not an IPv4 ADDR:PORT: %1").arg(value)};
      }
      o.listenAddress = QHostAddress(host);
      haveListen = true;
    } else if (arg == QLatin1String("--tls-cert")) {
      o.tlsCert = value;
    } else if (arg == QLatin1String("--tls-key")) {
      o.tlsKey = value;
    } else if (arg == QLatin1String("--login")) {
      o.login = value;
    } else {
      o.passwordFile = value;
    }
  }
  if (!haveReceiver) return {std::nullopt, false, QStringLiteral("--receiver HOST:PORT is required")};
  if (!haveListen) return {std::nullopt, false, QStringLiteral("--listen ADDR:PORT is required")};
  // Exactly one of the two given is an error; neither means plain HTTP.
  if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty()) {
    return {std::nullopt, false, QStringLiteral("--tls-cert and --tls-key go together")};
  }
  if (o.login.isEmpty() != o.passwordFile.isEmpty()) {
    return {std::nullopt, false, QStringLiteral("--login and --password-file go together")};
  }
  // The limit counts UTF-8 bytes, not characters: five two-byte letters (10 bytes) pass, but six
  // (12 bytes) fail.
  if (o.login.toUtf8().size() > 10) return {std::nullopt, false, QStringLiteral("--login: at most 10 bytes")};
  return {o, false, {}};
}

}  // namespace portiva
