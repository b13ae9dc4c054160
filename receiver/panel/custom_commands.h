#pragma once
// Custom commands of "Portiva_cc.ini": one "caption=value" line each, whose value is "0x" hex
// digits or a text; Parse_SLcc_Line and the loaded list. Main thread only; plain data otherwise.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace portiva {

class TReceiverLog;

struct TCustomCommandLine {
  bool valid = false;
  QString caption;
  QByteArray payload;  // the bytes after the 8-byte header of frame 0x2D
};

// Splits at the first "=" (none: the whole line is the caption); both sides trimmed and non-empty.
// A value starting with "0x" is hexadecimal (an odd digit count gives a leading half byte, any
// non-hex digit makes the line invalid); otherwise the text itself, with one pair of enclosing
// double or single quotes removed. The payload must not be empty.
TCustomCommandLine Parse_SLcc_Line(const QString& line);

class TCustomCommands {
 public:
  struct Item {
    int line = 0;  // index of the line in the file, from 0: what SendCustomCMD is given
    QString caption;
  };

  // Reads the file (a missing file gives no commands). Each invalid line is reported once with
  // LogImportant and left out of the items; the other lines stay usable.
  void Load(const QString& fileName, TReceiverLog& log);

  const QList<Item>& Items() const { return items_; }
  int LineCount() const { return int(lines_.size()); }
  // Line `index` as read; empty for an index outside the file.
  QString Line(int index) const { return lines_.value(index); }

 private:
  QStringList lines_;
  QList<Item> items_;
};

}  // namespace portiva
