#pragma once
// TWebOptions: the command line of portiva-web (receiver link, listening address, TLS files, the
// gateway's own login). Parsing is pure; any thread.

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace portiva {

struct TWebOptions {
  QString receiverAddress;  // IPv4
  quint16 receiverPort = 0;
  QHostAddress listenAddress;
  quint16 listenPort = 0;  // 0: any free port, printed at start
  QString tlsCert;         // both or neither
  QString tlsKey;
  // The gateway's own link (metrics, /healthz): the login it registers with, and the file holding
  // its password (never on the command line, where every user of the machine can read it).
  QString login;
  QString passwordFile;
};

struct TWebOptionsResult {
  std::optional<TWebOptions> options;
  bool help = false;
  QString error;  // one line, for stderr
};

// args without the program name.
TWebOptionsResult ParseWebOptions(const QStringList& args);
QString WebUsage();

}  // namespace portiva
