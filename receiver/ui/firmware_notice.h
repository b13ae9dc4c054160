#pragma once
// TForm7 "Change FirmWare": the notice listing the units whose firmware must be replaced; not
// modal, closed with "OK". Main thread only; a plain dialog parented to the window.

#include <QDialog>

class QPlainTextEdit;

namespace portiva {

class TFirmwareNotice : public QDialog {
  Q_OBJECT
 public:
  explicit TFirmwareNotice(QWidget* parent = nullptr);

  // Fills the memo; shows the window when there is at least one line and hides it when there is
  // none. Answers whether shown.
  bool ShowLines(const QStringList& lines);
  QPlainTextEdit& memo() { return *memo_; }

 private:
  QPlainTextEdit* memo_;
};

}  // namespace portiva
