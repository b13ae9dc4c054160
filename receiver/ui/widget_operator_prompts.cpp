#include "receiver/ui/widget_operator_prompts.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace portiva {

namespace {
QString Caption(QWidget* window) { return window ? window->windowTitle() : QString(); }
}  // namespace

void TWidgetOperatorPrompts::Warning(const QString& text) {
  QMessageBox::warning(window_, Caption(window_), text, QMessageBox::Ok);
}

bool TWidgetOperatorPrompts::Confirm(const QString& text) {
  return QMessageBox::question(window_, Caption(window_), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> TWidgetOperatorPrompts::AskText(const QString& title, const QString& prompt,
                                                       const QString& defaultText) {
  bool ok = false;
  const QString text = QInputDialog::getText(window_, title, prompt, QLineEdit::Normal, defaultText, &ok);
  if (!ok) return std::nullopt;
  return text;
}

bool TWidgetOperatorPrompts::CtrlHeld() const {
  return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

}  // namespace portiva
