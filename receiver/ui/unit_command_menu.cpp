/*
 * Builds the unit command popup from command::MenuItems in their order and places each item by its
 * group. Arm, Disarm, Bypass and Important items go into submenus, and every other group goes
 * straight into the menu. The actions only emit the command name, the custom line or the delete
 * signal. CommandOfCaption maps a caption back to its command through the same list.
 */
#include "receiver/ui/unit_command_menu.h"

#include "common/command_frames.h"

namespace portiva {

QString TUnitCommandMenu::CommandOfCaption(const QString& caption) {
  // Linear search; the first item with an equal caption wins.
  for (const command::TCommandMenuItem& item : command::MenuItems()) {
    if (item.caption == caption) return item.name;
  }
  return QString();
}

TUnitCommandMenu::TUnitCommandMenu(const QList<std::pair<int, QString>>& customCaptions, QWidget* parent)
    : QMenu(parent) {
  using command::TCommandGroup;
  setObjectName(QStringLiteral("PopupMenu20001"));
  QMenu* arm = nullptr;
  QMenu* disarm = nullptr;
  QMenu* bypass = nullptr;
  QMenu* important = nullptr;
  // Starting at Request means Request items cause no group change, so they sit at the top with no
  // separator before them.
  TCommandGroup previous = TCommandGroup::Request;
  for (const command::TCommandMenuItem& item : command::MenuItems()) {
    // A submenu is made on each change into its group, so a group's items must be contiguous or
    // the group gets a second submenu.
    if (item.group != previous) {
      if (item.group == TCommandGroup::Arm || item.group == TCommandGroup::Setup) addSeparator();
      if (item.group == TCommandGroup::Arm) arm = addMenu(QStringLiteral("ARM"));
      if (item.group == TCommandGroup::Disarm) disarm = addMenu(QStringLiteral("DISARM"));
      if (item.group == TCommandGroup::Bypass) bypass = addMenu(QStringLiteral("BYPASS"));
      if (item.group == TCommandGroup::Important) {
        if (!customCaptions.isEmpty()) {
          QMenu* custom = addMenu(QStringLiteral("Custom Cmd"));
          for (const auto& [line, caption] : customCaptions) {
            custom->addAction(caption, this, [this, line = line] { emit customPicked(line); });
          }
        }
        important = addMenu(QStringLiteral("Important cmd"));
      }
      previous = item.group;
    }
    QMenu* menu = item.group == TCommandGroup::Arm         ? arm
                  : item.group == TCommandGroup::Disarm    ? disarm
                  : item.group == TCommandGroup::Bypass    ? bypass
                  : item.group == TCommandGroup::Important ? important
                                                           : this;
    QAction* action = menu->addAction(item.caption, this, [this, name = item.name] { emit commandPicked(name); });
    if (item.name == QLatin1String("Get Security Status")) action->setVisible(false);  // kept, but not offered
  }
  addSeparator();
  addAction(QStringLiteral("Delete"), this, &TUnitCommandMenu::deletePicked);
}

}  // namespace portiva
