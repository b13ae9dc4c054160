/*
 * Implements TViewerPrompts with modal Qt boxes over parent_. Each call blocks until the operator
 * answers the box.
 */
#include "viewer/widget_prompts.h"

#include <QInputDialog>
#include <QMessageBox>

namespace portiva {

void TWidgetPrompts::Warning(const QString& text) {
  QMessageBox::warning(parent_, QStringLiteral("Warning"), text, QMessageBox::Ok);
}

std::optional<QString> TWidgetPrompts::Input(const QString& title, const QString& prompt, const QString& preset) {
  bool ok = false;
  // ok stays false on Cancel or when the box is closed. OK with an empty field answers an empty
  // string, not nullopt.
  const QString text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, preset, &ok);
  if (!ok) return std::nullopt;
  return text;
}

bool TWidgetPrompts::Confirm(const QString& text) {
  // Closing the box without choosing counts as No.
  return QMessageBox::question(parent_, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TWidgetPrompts::Error(const QString& place, const QString& message) {
  QMessageBox::critical(parent_, QStringLiteral("Error"),
                        QStringLiteral("ERR in %1, Error Msg: %2").arg(place, message));
}

}  // namespace portiva
