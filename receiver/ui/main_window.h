#pragma once
// The receiver's main window: a view over the receiver core.

#include <QMainWindow>

namespace portiva {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace portiva
