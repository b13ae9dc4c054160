#include "receiver/ui/unit_command_menu.h"

#include <array>
#include <utility>

namespace portiva {

namespace {

using Item = std::pair<const char*, const char*>;  // caption, command name

constexpr std::array<Item, 5> kRequests{{{"Get Ping", "Get Ping"},
                                         {"Get Automatic Test", "Get Automatic Test"},
                                         {"Get GSM Level", "Get GSM Level"},
                                         {"Get GSM Information", "Get GSM Info"},
                                         {"Get Device Information", "Get Device Info"}}};
constexpr std::array<Item, 7> kImportant{{{"Change Unit ID", "Change UnitID"},
                                          {"Change Account", "Change Account"},
                                          {"Clear Storage", "Clear Storage"},
                                          {"Restart Device", "Restart Device"},
                                          {"Lock Configuration", "Lock Config"},
                                          {"Unlock Configuration", "Unlock Config"},
                                          {"Refresh Lock Status", "Get Lock Status"}}};

// "Arm [All Parts]", "Arm [Part 1]".."Arm [Part 4]" and their names "DoCloseAll", "DoClose1"...
QList<std::pair<QString, QString>> PartitionItems(const QString& verb, const QString& all, const QString& prefix) {
  QList<std::pair<QString, QString>> items{{verb + QStringLiteral(" [") + all + QLatin1Char(']'), prefix + QStringLiteral("All")}};
  for (int part = 1; part <= 4; ++part) {
    items.append({QStringLiteral("%1 [Part %2]").arg(verb).arg(part), prefix + QString::number(part)});
  }
  return items;
}

QList<std::pair<QString, QString>> AllItems() {
  QList<std::pair<QString, QString>> items;
  for (const auto& [caption, name] : kRequests) items.append({QString::fromLatin1(caption), QString::fromLatin1(name)});
  items.append({QStringLiteral("Get Security Status"), QStringLiteral("Get Security Status")});
  items.append({QStringLiteral("Set Time"), QStringLiteral("Set Time")});
  items += PartitionItems(QStringLiteral("Arm"), QStringLiteral("All Parts"), QStringLiteral("DoClose"));
  items += PartitionItems(QStringLiteral("Disarm"), QStringLiteral("All Parts"), QStringLiteral("DoOpen"));
  items += PartitionItems(QStringLiteral("Bypass"), QStringLiteral("All parts"), QStringLiteral("DoBypass"));
  items.append({QStringLiteral("Initiate Remote Configuration"), QStringLiteral("InitRemoteConfig")});
  items.append({QStringLiteral("Initiate FOTA"), QStringLiteral("InitFOTA")});
  for (const auto& [caption, name] : kImportant) items.append({QString::fromLatin1(caption), QString::fromLatin1(name)});
  return items;
}

}  // namespace

QString TUnitCommandMenu::CommandOfCaption(const QString& caption) {
  for (const auto& [c, name] : AllItems()) {
    if (c == caption) return name;
  }
  return QString();
}

TUnitCommandMenu::TUnitCommandMenu(const QList<std::pair<int, QString>>& customCaptions, QWidget* parent)
    : QMenu(parent) {
  setObjectName(QStringLiteral("PopupMenu20001"));
  const auto add = [this](QMenu* menu, const QString& caption) {
    const QString name = CommandOfCaption(caption);
    menu->addAction(caption, this, [this, name] { emit commandPicked(name); });
  };
  for (const auto& [caption, name] : kRequests) add(this, caption);
  add(this, QStringLiteral("Get Security Status"));
  actions().constLast()->setVisible(false);  // kept, but not offered
  add(this, QStringLiteral("Set Time"));
  addSeparator();
  const auto partitions = [&](const QString& title, const QString& verb, const QString& all, const QString& prefix) {
    QMenu* sub = addMenu(title);
    for (const auto& [caption, name] : PartitionItems(verb, all, prefix)) add(sub, caption);
  };
  partitions(QStringLiteral("ARM"), QStringLiteral("Arm"), QStringLiteral("All Parts"), QStringLiteral("DoClose"));
  partitions(QStringLiteral("DISARM"), QStringLiteral("Disarm"), QStringLiteral("All Parts"), QStringLiteral("DoOpen"));
  partitions(QStringLiteral("BYPASS"), QStringLiteral("Bypass"), QStringLiteral("All parts"), QStringLiteral("DoBypass"));
  addSeparator();
  add(this, QStringLiteral("Initiate Remote Configuration"));
  add(this, QStringLiteral("Initiate FOTA"));
  if (!customCaptions.isEmpty()) {
    QMenu* custom = addMenu(QStringLiteral("Custom Cmd"));
    for (const auto& [line, caption] : customCaptions) {
      custom->addAction(caption, this, [this, line = line] { emit customPicked(line); });
    }
  }
  QMenu* important = addMenu(QStringLiteral("Important cmd"));
  for (const auto& [caption, name] : kImportant) add(important, caption);
  addSeparator();
  addAction(QStringLiteral("Delete"), this, &TUnitCommandMenu::deletePicked);
}

}  // namespace portiva
