/*
 * Turns the command-line arguments into TUnitSimOptions in one left-to-right pass. Flags set
 * fields directly, while scenario options append TScenarioStep values in the order given. The
 * first bad value or unknown option stops parsing and reports why through error. FrameNames feeds
 * both the --frame check and the usage text; a new name there also needs a branch in
 * TUnitScenario::BuildNamedFrame, which otherwise sends it as the SMS event.
 */
#include "tools/unitsim/unitsim_options.h"

#include "common/byte_text.h"

namespace portiva::unitsim {

// Returns a step with only kind set.
TScenarioStep Step(TScenarioStep::Kind kind) {
  TScenarioStep s;
  s.kind = kind;
  return s;
}

QStringList FrameNames() {
  return {QStringLiteral("ping"),        QStringLiteral("time"),         QStringLiteral("identity"),
          QStringLiteral("gsm-level"),   QStringLiteral("partitions"),   QStringLiteral("temperatures"),
          QStringLiteral("device-info"), QStringLiteral("gsm-info"),     QStringLiteral("lock-status"),
          QStringLiteral("sms-event")};
}

// %1 becomes the frame names. The defaults quoted in the text match the struct defaults and
// pendingInterval.
QString UnitSimUsage() {
  return QStringLiteral(
      "portiva-unitsim: simulates alarm units against a receiver's panel port.\n"
      "\n"
      "  portiva-unitsim [connection] [unit] [scenario steps, run in the order given]\n"
      "  portiva-unitsim [connection] --load [--units N] [--rate R] [--seconds S]\n"
      "\n"
      "Connection:\n"
      "  --host ADDR          receiver address (127.0.0.1)\n"
      "  --port N             receiver panel port (33665)\n"
      "  --tcp | --udp        transport (UDP)\n"
      "  --key HEX            encrypt frames under this key (the receiver's EncryptionKey)\n"
      "  --mode 1|2           cipher mode (1)\n"
      "  --ack-timeout MS     how long to wait for each ACK (3000)\n"
      "Unit:\n"
      "  --unit N             unit number, decimal or 0x hex (1)\n"
      "  --imei DIGITS        15-digit IMEI (356938035643809)\n"
      "  --account TEXT       account, 4 or 8 characters (1234)\n"
      "Scenario steps:\n"
      "  --first-contact IMEI ask for a unit number as unit 0000, then go on as the number given\n"
      "  --frame NAME         send one frame: %1\n"
      "  --event Q,CCC,GG,ZZZ send a Contact ID event (qualifier 1/3/0, code, group, zone)\n"
      "  --pings N            send N pings, --interval MS apart (1000)\n"
      "  --wait MS            pause, answering commands\n"
      "  --linger MS          after the last step stay connected, answering commands with ACK\n"
      "Load mode:\n"
      "  --load               N units (--units, 100) send pings at --rate frames/s in all (1000;\n"
      "                       0 = each unit sends again as soon as it is acknowledged) for\n"
      "                       --seconds (10); prints frames/s and ACK latency percentiles\n"
      "  --help               this text\n")
      .arg(FrameNames().join(QStringLiteral(", ")));
}

std::optional<TUnitSimOptions> ParseUnitSimArguments(const QStringList& args, QString* error) {
  TUnitSimOptions o;
  // Interval given to pings steps. Each --interval also rewrites every pings step already parsed,
  // so all pings steps end up with the last --interval (or 1000 if none is given). For example,
  // "--pings 5 --interval 200 --pings 3" gives both runs 200 ms.
  int pendingInterval = 1000;
  auto fail = [&](const QString& why) -> std::optional<TUnitSimOptions> {
    // error may be null; the failure is still returned as nullopt.
    if (error) *error = why;
    return std::nullopt;
  };
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Only these five take no value. Every other argument, unknown ones included, takes the next
    // argument as its value.
    const bool needsValue = a != QLatin1String("--tcp") && a != QLatin1String("--udp") &&
                            a != QLatin1String("--load") && a != QLatin1String("--help") && a != QLatin1String("-h");
    if (needsValue && i + 1 >= args.size()) return fail(QStringLiteral("%1 needs a value").arg(a));
    const QString v = needsValue ? args[++i] : QString();
    bool ok = true;
    auto number = [&](int low, int high) {
      // Decimal, or hex after a lowercase "0x". ok turns false for text that is not a number and
      // for values outside low..high. "0x10" with a range of 1..65535 gives 16.
      const int n = v.startsWith(QLatin1String("0x")) ? v.mid(2).toInt(&ok, 16) : v.toInt(&ok);
      ok = ok && n >= low && n <= high;
      return n;
    };
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) o.help = true;
    else if (a == QLatin1String("--tcp")) o.tcp = true;
    else if (a == QLatin1String("--udp")) o.tcp = false;
    else if (a == QLatin1String("--load")) o.load = true;
    else if (a == QLatin1String("--host")) o.host = v;
    else if (a == QLatin1String("--port")) o.port = quint16(number(1, 65535));
    else if (a == QLatin1String("--unit")) o.unit = number(1, 0xFFFF);
    else if (a == QLatin1String("--units")) o.units = number(1, 0xFFFF);
    else if (a == QLatin1String("--rate")) o.rate = number(0, 10'000'000);
    else if (a == QLatin1String("--seconds")) o.seconds = number(1, 86400);
    else if (a == QLatin1String("--ack-timeout")) o.ackTimeoutMs = number(1, 600'000);
    else if (a == QLatin1String("--linger")) o.lingerMs = number(0, 86'400'000);
    else if (a == QLatin1String("--interval")) {
      pendingInterval = number(0, 86'400'000);
      for (TScenarioStep& s : o.steps) {
        if (s.kind == TScenarioStep::Kind::Pings) s.milliseconds = pendingInterval;
      }
    } else if (a == QLatin1String("--mode")) o.cipher.mode = number(1, 2);
    else if (a == QLatin1String("--key")) {
      // The key must be non-empty, have even length and be hex. encrypted is set before the check,
      // but a bad key ends parsing anyway.
      ok = !v.isEmpty() && v.size() % 2 == 0 && IsHexText(v);
      o.cipher.keyHex = v;
      o.cipher.encrypted = true;
    } else if (a == QLatin1String("--imei") || a == QLatin1String("--first-contact")) {
      // Both options take exactly 15 decimal digits. --imei replaces the unit's IMEI, while
      // --first-contact adds a step with its own IMEI.
      ok = v.size() == 15 && std::all_of(v.begin(), v.end(), [](QChar c) { return c.isDigit(); });
      if (a == QLatin1String("--imei")) o.imei = v.toLatin1();
      else o.steps.append(Step(TScenarioStep::Kind::FirstContact)), o.steps.last().imei = v.toLatin1();
    } else if (a == QLatin1String("--account")) {
      // Length is counted in QString characters and must be 4 or 8.
      ok = v.size() == 4 || v.size() == 8;
      o.account = v.toLatin1();
    } else if (a == QLatin1String("--frame")) {
      ok = FrameNames().contains(v);
      o.steps.append(Step(TScenarioStep::Kind::Frame)), o.steps.last().frameName = v;
    } else if (a == QLatin1String("--event")) {
      QString why;
      const auto e = ParseSimulatedCidEvent(v, &why);
      // The event parser's own message is returned as the error.
      if (!e) return fail(why);
      o.steps.append(Step(TScenarioStep::Kind::Event)), o.steps.last().event = *e;
    } else if (a == QLatin1String("--pings")) {
      // A pings step needs a count of at least 1, so NextStep never starts an empty run.
      const int n = number(1, 10'000'000);
      o.steps.append(Step(TScenarioStep::Kind::Pings)), o.steps.last().count = n, o.steps.last().milliseconds = pendingInterval;
    } else if (a == QLatin1String("--wait")) {
      o.steps.append(Step(TScenarioStep::Kind::Wait)), o.steps.last().milliseconds = number(0, 86'400'000);
    } else {
      return fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
    }
    // Each option's value is checked after it is stored; a bad value fails the whole parse, so a
    // partly filled result is never returned.
    if (!ok) return fail(QStringLiteral("bad value \"%1\" for %2").arg(v, a));
  }
  return o;
}

}  // namespace portiva::unitsim
