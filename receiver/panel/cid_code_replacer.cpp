/*
 * Replaces a CID event code by the one that a loaded text file names in lines of the form
 * "replace_cid_code=old=new", logging each replacement it makes.
 */
#include "receiver/panel/cid_code_replacer.h"

#include "common/delimited_text.h"
#include "common/text_lines.h"
#include "receiver/log/receiver_log.h"

namespace portiva {

namespace {
constexpr int kEventCodeSize = 3;
constexpr int kReplacementField = 2;  // replace_cid_code = old = new
}  // namespace

void TCidCodeReplacer::Load(const QString& fileName) {
  // Replaces any lines loaded before.
  lines_ = ReadTextLines(fileName);
}

QString TCidCodeReplacer::ReplaceCidCode(const QString& code) const {
  QString result = code;
  // The trailing "=" keeps code "13" from matching a line for "130".
  const QString head = QStringLiteral("replace_cid_code=") + code + QLatin1Char('=');
  for (const QString& line : lines_) {
    if (!line.startsWith(head)) continue;
    const QStringList fields = SplitDelimitedText(line, QLatin1Char('='));
    // A line without a third field, or with a new code that is not three characters long, is
    // skipped.
    if (fields.size() <= kReplacementField || fields[kReplacementField].size() != kEventCodeSize) continue;
    // The loop does not stop, so the last valid match wins and every match is logged; matching
    // always uses the original code.
    result = fields[kReplacementField];
    log_.LogSystem(QStringLiteral("Auto CID Event Code replacement: [%1] -> [%2]").arg(code, result), -1, 0);
  }
  return result;
}

}  // namespace portiva
