#include "receiver/ui/main_window.h"

#include "receiver/panel/command_line.h"

namespace portiva {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Kestrix Vantor (V%1)").arg(VersionText()));
  resize(1000, 700);
}

}  // namespace portiva
