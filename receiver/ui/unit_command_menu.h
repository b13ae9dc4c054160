#pragma once
// TUnitCommandMenu: the devices table's popup menu of unit commands (PopupMenu20001): requests,
// Set Time, ARM / DISARM / BYPASS per partition, remote configuration and FOTA, the custom
// commands, the "Important cmd" submenu and Delete. It only names the command picked; the window
// sends it. Main thread only; a plain QMenu.

#include <QMenu>

#include <functional>

namespace portiva {

class TUnitCommandMenu : public QMenu {
  Q_OBJECT
 public:
  // customCaptions: the valid lines of the custom-command file with their line numbers.
  explicit TUnitCommandMenu(const QList<std::pair<int, QString>>& customCaptions, QWidget* parent = nullptr);

  // The command name of a menu caption ("Arm [Part 2]" -> "DoClose2"); empty for none.
  static QString CommandOfCaption(const QString& caption);

 signals:
  void commandPicked(const QString& name);   // SendCMD with the command name
  void customPicked(int line);               // SendCustomCMD with the file's line number
  void deletePicked();                       // Delete1Click
};

}  // namespace portiva
