#pragma once
// TWidgetOperatorPrompts: the operator's answers to unit commands through message boxes and an
// input box, and the Ctrl key as held at the moment of asking. Main thread only; the boxes are
// parented to the borrowed window, or without one to the window active at the moment of asking.

#include "receiver/panel/operator_prompts.h"

class QWidget;

namespace portiva {

class TWidgetOperatorPrompts final : public TOperatorPrompts {
 public:
  explicit TWidgetOperatorPrompts(QWidget* window = nullptr) : window_(window) {}

  void Warning(const QString& text) override;
  bool Confirm(const QString& text) override;
  std::optional<QString> AskText(const QString& title, const QString& prompt, const QString& defaultText) override;
  bool CtrlHeld() const override;

 private:
  QWidget* Window() const;

  QWidget* window_;
};

}  // namespace portiva
