#pragma once
// The web console's unit commands: the menu the viewer shows (with the inputs its change commands
// ask for), and a browser's command planned by the shared command rules on the gateway's copy of the
// devices table, as the viewer plans it. Pure functions over the table; main thread only.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace portiva {

class TDeviceTableCopy;

// {"commands":[{"name","caption","input":null|{"title","prompt","preset":"unit"|"account"|""}}]}
QJsonObject CommandMenuJson();

struct TWebCommandRequest {
  QString name;
  std::optional<QString> input;
  bool confirmed = false;
};

// The body {"command":"name","input":"text","confirmed":bool}; nullopt when it does not parse.
std::optional<TWebCommandRequest> ParseCommandRequest(const QByteArray& body);

struct TWebCommandOutcome {
  enum class Kind { Sent, Confirm, Refused, Bad } kind = Kind::Bad;
  QString text;        // Confirm: the question; Refused: the viewer's box text; Bad: why
  QByteArray message;  // Sent: message 31's data
};

// What the viewer would do with the command for the unit: refuse it, ask for a yes, or send it.
TWebCommandOutcome PlanWebCommand(const TDeviceTableCopy& table, int unit, const TWebCommandRequest& request,
                                  const QDateTime& now);

// {"result":"sent"} / {"result":"confirm"|"refused","text":...}
QJsonObject CommandOutcomeJson(const TWebCommandOutcome& outcome);

}  // namespace portiva
