#pragma once
// TOperatorPrompts: the questions and warnings that unit commands put to the station operator
// (warning box, Yes/No, text input, Ctrl key). Main thread only; borrowed, it must outlive its users.

#include <QString>

#include <optional>

namespace portiva {

class TOperatorPrompts {
 public:
  virtual ~TOperatorPrompts() = default;

  // A warning box with OK. The caller has already played the refusal sound.
  virtual void Warning(const QString& text) = 0;
  // A box with Yes and No: true for Yes.
  virtual bool Confirm(const QString& text) = 0;
  // A text input with OK and Cancel: the text on OK, nothing on Cancel.
  virtual std::optional<QString> AskText(const QString& title, const QString& prompt, const QString& defaultText) = 0;
  // Whether the operator holds the Ctrl key now (commands are then buffered, refusals skipped).
  virtual bool CtrlHeld() const = 0;
};

// A receiver without an operator (headless): warnings go nowhere, every question is declined.
class TNoOperator final : public TOperatorPrompts {
 public:
  void Warning(const QString&) override {}
  bool Confirm(const QString&) override { return false; }
  std::optional<QString> AskText(const QString&, const QString&, const QString&) override { return std::nullopt; }
  bool CtrlHeld() const override { return false; }
};

}  // namespace portiva
