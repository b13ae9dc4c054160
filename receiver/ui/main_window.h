#pragma once
// The receiver's main window: a view over the receiver core; closing it asks the operator first.
// Main thread only; borrows the core, which must outlive it.

#include <QMainWindow>

namespace portiva {

class ReceiverCore;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(ReceiverCore& core, QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ReceiverCore& core_;
};

}  // namespace portiva
