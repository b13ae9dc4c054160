#pragma once
// TWidgetPrompts: the viewer's operator boxes as real message and input boxes over the window.
// Main thread only; borrows the parent window, which must outlive it.

#include "viewer/viewer_prompts.h"

class QWidget;

namespace portiva {

class TWidgetPrompts : public TViewerPrompts {
 public:
  explicit TWidgetPrompts(QWidget* parent) : parent_(parent) {}

  void Warning(const QString& text) override;
  std::optional<QString> Input(const QString& title, const QString& prompt, const QString& preset) override;
  bool Confirm(const QString& text) override;
  void Error(const QString& place, const QString& message) override;

 private:
  QWidget* parent_;
};

}  // namespace portiva
