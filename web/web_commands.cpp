/*
 * Builds the menu by probing every menu command against a made-up unit, to learn whether the rules
 * ask for an input and what that input starts from. A browser's request body is parsed into a
 * TWebCommandRequest. PlanWebCommand then checks the request against the table copy and the menu,
 * runs the shared planner on the viewer path and maps the plan onto one of four outcomes.
 * CommandOutcomeJson writes that outcome back as JSON.
 */
#include "web/web_commands.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "common/command_frames.h"
#include "common/command_refusal_text.h"
#include "common/device_table_copy.h"
#include "common/unit_command_plan.h"
#include "common/unit_id_codec.h"
#include "common/viewer_unit_commands.h"

namespace portiva {

namespace {

using command::TCommandPlan;

// The longest input accepted, counted in QString characters; a longer one rejects the whole
// request.
constexpr int kMaxInputChars = 64;

// The lambdas hold a reference to `table`, so the inputs must not outlive it; PlanWebCommand uses
// them only within its own call.
command::TCommandInputs ViewerInputs(const TDeviceTableCopy& table, const QDateTime& now) {
  command::TCommandInputs in;
  in.path = command::TCommandPath::Viewer;
  in.now = now;
  in.unitInUse = [&table](int other) { return table.IsPresent(other); };
  in.accountInUse = [&table](const QString& account) { return table.UnitWithAccount(account) >= 0; };
  return in;
}

// The input box of a command, as the rules ask it of a unit they would not refuse; null when the
// command needs none.
QJsonValue InputOf(const QString& name) {
  // The probe's values only need to make the rules ask rather than refuse; they are never sent
  // anywhere.
  command::TCommandUnit probe;
  probe.unit = 0x1234;
  probe.channel = 1;
  probe.account = QStringLiteral("9876");
  probe.imei = QStringLiteral("356938035643809");
  probe.lockStatus = 3;
  command::TCommandInputs in;
  in.path = command::TCommandPath::Viewer;
  const TCommandPlan plan = command::PlanUnitCommand(probe, name, in);
  if (plan.kind != TCommandPlan::Kind::Ask) return QJsonValue::Null;
  QString preset;
  // A preset equal to the probe's unit text or account tells the browser to prefill the real
  // unit's value. The account test comes last, so it wins if both match, and any other preset
  // becomes "".
  if (plan.question.preset == UnitIdText(probe.unit)) preset = QStringLiteral("unit");
  if (plan.question.preset == probe.account) preset = QStringLiteral("account");
  return QJsonObject{{QStringLiteral("title"), plan.question.title},
                     {QStringLiteral("prompt"), plan.question.prompt},
                     {QStringLiteral("preset"), preset}};
}

bool IsMenuCommand(const QString& name) {
  for (const TViewerMenuCommand& item : ViewerMenuCommands()) {
    if (item.name == name) return true;
  }
  return false;
}

}  // namespace

QJsonObject CommandMenuJson() {
  QJsonArray commands;
  for (const TViewerMenuCommand& item : ViewerMenuCommands()) {
    commands.append(QJsonObject{{QStringLiteral("name"), item.name},
                                {QStringLiteral("caption"), item.caption},
                                {QStringLiteral("input"), InputOf(item.name)}});
  }
  return {{QStringLiteral("commands"), commands}};
}

// Example: {"command":"x"} gives input nullopt and confirmed false, and an "input" of null is also
// nullopt. A number as "input" or a non-bool "confirmed" makes the whole body fail.
std::optional<TWebCommandRequest> ParseCommandRequest(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const QJsonValue name = o.value(QStringLiteral("command"));
  const QJsonValue input = o.value(QStringLiteral("input"));
  const QJsonValue confirmed = o.value(QStringLiteral("confirmed"));
  if (!name.isString() || !(input.isUndefined() || input.isNull() || input.isString()) ||
      !(confirmed.isUndefined() || confirmed.isBool())) {
    return std::nullopt;
  }
  TWebCommandRequest request{name.toString(), std::nullopt, confirmed.toBool(false)};
  if (input.isString()) {
    if (input.toString().size() > kMaxInputChars) return std::nullopt;
    request.input = input.toString();
  }
  return request;
}

TWebCommandOutcome PlanWebCommand(const TDeviceTableCopy& table, int unit, const TWebCommandRequest& request,
                                  const QDateTime& now) {
  using Kind = TWebCommandOutcome::Kind;
  // The checks run in this order, so an unknown unit is reported before an unknown command.
  if (!table.IsPresent(unit)) return {Kind::Bad, QStringLiteral("unknown unit"), {}};
  if (!IsMenuCommand(request.name)) return {Kind::Bad, QStringLiteral("unknown command"), {}};
  command::TCommandUnit row = command::CommandUnitOf(table.Row(unit));
  // The row's unit is set from the argument after the conversion.
  row.unit = unit;
  command::TCommandInputs in = ViewerInputs(table, now);
  in.typed = request.input;
  const TCommandPlan plan = command::PlanUnitCommand(row, request.name, in);
  switch (plan.kind) {
    // An Ask means the browser sent no usable input for a command that needs one, so it is
    // answered as a bad request.
    case TCommandPlan::Kind::Ask: return {Kind::Bad, QStringLiteral("the command needs an input"), {}};
    case TCommandPlan::Kind::Refused:
      return {Kind::Refused, command::RefusalBoxText(*plan.refusal, command::TCommandPath::Viewer), {}};
    case TCommandPlan::Kind::Send:
      // Removing a unit needs a second request with "confirmed": true; the first request only
      // returns the question.
      if (request.name == command::kRemoveUnit && !request.confirmed) {
        return {Kind::Confirm, command::DeleteQuestionText(unit), {}};
      }
      return {Kind::Sent, {}, UnitCommandMessage(unit, request.name, plan.data)};
    // Any other plan kind is answered as a bad request.
    default: return {Kind::Bad, QStringLiteral("not a command of the menu"), {}};
  }
}

QJsonObject CommandOutcomeJson(const TWebCommandOutcome& outcome) {
  switch (outcome.kind) {
    case TWebCommandOutcome::Kind::Sent: return {{QStringLiteral("result"), QStringLiteral("sent")}};
    case TWebCommandOutcome::Kind::Confirm:
      return {{QStringLiteral("result"), QStringLiteral("confirm")}, {QStringLiteral("text"), outcome.text}};
    case TWebCommandOutcome::Kind::Refused:
      return {{QStringLiteral("result"), QStringLiteral("refused")}, {QStringLiteral("text"), outcome.text}};
    // Bad falls through to the error object below.
    case TWebCommandOutcome::Kind::Bad: break;
  }
  return {{QStringLiteral("error"), outcome.text}};
}

}  // namespace portiva
