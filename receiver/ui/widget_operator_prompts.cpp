/*
 * Shows the operator's prompts as modal Qt dialogs: a warning box, a Yes/No question and a
 * one-line text input. Each is parented to the window chosen at the moment of asking and captioned
 * with that window's title.
 */
#include "receiver/ui/widget_operator_prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace portiva {

namespace {
QString Caption(QWidget* window) { return window ? window->windowTitle() : QString(); }
}  // namespace

// Falls back to whichever window is active when asked; with none active this is null, and the
// dialog then has no parent and an empty caption.
QWidget* TWidgetOperatorPrompts::Window() const { return window_ ? window_ : QApplication::activeWindow(); }

void TWidgetOperatorPrompts::Warning(const QString& text) {
  QWidget* window = Window();
  QMessageBox::warning(window, Caption(window), text, QMessageBox::Ok);
}

bool TWidgetOperatorPrompts::Confirm(const QString& text) {
  QWidget* window = Window();
  return QMessageBox::question(window, Caption(window), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> TWidgetOperatorPrompts::AskText(const QString& title, const QString& prompt,
                                                       const QString& defaultText) {
  bool ok = false;
  const QString text = QInputDialog::getText(Window(), title, prompt, QLineEdit::Normal, defaultText, &ok);
  // Cancel or closing the box gives nullopt, so an accepted empty text stays distinct from a
  // refusal.
  if (!ok) return std::nullopt;
  return text;
}

bool TWidgetOperatorPrompts::CtrlHeld() const {
  // Asks the system for the modifiers now, not as of the last input event, so a Ctrl held while
  // the prompt was opening counts.
  return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

}  // namespace portiva
