/*
 * Builds the viewer's command menu once from the shared command list, and packs a unit command
 * into message 31 for the receiver.
 */
#include "common/viewer_unit_commands.h"

#include "common/command_frames.h"

#include <QtEndian>

namespace portiva {

const std::vector<TViewerMenuCommand>& ViewerMenuCommands() {
  // Filled on the first call and kept; C++ runs this static initializer once, even across threads.
  static const std::vector<TViewerMenuCommand> items = [] {
    std::vector<TViewerMenuCommand> v;
    for (const command::TCommandMenuItem& item : command::MenuItems()) {
      // The viewer has always spelt this one item its own way.
      const bool fota = item.name == QLatin1String("InitFOTA");
      v.push_back({fota ? QStringLiteral("Initate FOTA") : item.caption, item.name});
    }
    v.push_back({QStringLiteral("Delete"), command::kRemoveUnit});
    return v;
  }();
  return items;
}

QByteArray UnitCommandMessage(int unit, const QString& name, const QByteArray& data) {
  QByteArray m(4, '\0');
  // Unit 0x1234 becomes bytes 34 12 00 00.
  qToLittleEndian<quint32>(quint32(unit), m.data());
  m += name.toLatin1();
  m += '\0';
  m += data;
  return m;
}

}  // namespace portiva
