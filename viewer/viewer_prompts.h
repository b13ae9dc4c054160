#pragma once
// TViewerPrompts: the operator boxes the viewer core asks through (warnings, input boxes, the
// delete question, error boxes). The window shows real boxes; tests answer them. Main thread only.

#include <QString>

#include <optional>

namespace portiva {

class TViewerPrompts {
 public:
  virtual ~TViewerPrompts() = default;

  // A warning box with an OK button.
  virtual void Warning(const QString& text) = 0;
  // An input box; nullopt on Cancel.
  virtual std::optional<QString> Input(const QString& title, const QString& prompt, const QString& preset) = 0;
  // A Yes/No question; true on Yes.
  virtual bool Confirm(const QString& text) = 0;
  // "ERR in %s, Error Msg: %s".
  virtual void Error(const QString& place, const QString& message) = 0;
};

}  // namespace portiva
