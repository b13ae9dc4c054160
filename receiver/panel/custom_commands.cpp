/*
 * Turns "caption=value" lines into command payloads. Load keeps every raw line but lists only the
 * valid ones, each with its index in the file.
 */
#include "receiver/panel/custom_commands.h"

#include "common/byte_text.h"
#include "common/text_lines.h"
#include "receiver/log/receiver_log.h"

namespace portiva {

namespace {

constexpr int kShownLineChars = 50;

// One pair of enclosing double or single quotes removed.
QString Unquoted(const QString& value) {
  // At least two characters are needed, so a lone quote stays as it is; mismatched ends such as
  // "abc' are also kept.
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == u'"' || first == u'\'') && value.back() == first) return value.mid(1, value.size() - 2);
  }
  return value;
}

}  // namespace

TCustomCommandLine Parse_SLcc_Line(const QString& line) {
  TCustomCommandLine result;
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  const QString caption = (eq < 0 ? line : line.left(eq)).trimmed();
  const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
  if (caption.isEmpty() || value.isEmpty()) return result;
  // Only a lowercase "0x" marks hex, so "0X41" is taken as text.
  if (value.startsWith(QLatin1String("0x"))) {
    const THexBytes hex = HexToBytes(value);
    if (hex.error) return result;
    result.payload = hex.bytes;
  } else {
    // toLatin1 turns characters outside Latin-1 into '?'.
    result.payload = Unquoted(value).toLatin1();
  }
  result.caption = caption;
  result.valid = !result.payload.isEmpty();
  return result;
}

void TCustomCommands::Load(const QString& fileName, TReceiverLog& log) {
  // Clearing first makes a reload replace the earlier list instead of adding to it.
  lines_.clear();
  items_.clear();
  lines_ = ReadTextLines(fileName);
  for (int i = 0; i < lines_.size(); ++i) {
    const TCustomCommandLine parsed = Parse_SLcc_Line(lines_[i]);
    if (parsed.valid) {
      items_.append({i, parsed.caption});
    } else {
      // The line is reported one-based and cut to 50 characters.
      log.LogImportant(QStringLiteral("!! CustomCmd (Portiva_cc.ini) Invalid Line[%1]: %2")
                           .arg(i + 1)
                           .arg(lines_[i].left(kShownLineChars)));
    }
  }
}

}  // namespace portiva
