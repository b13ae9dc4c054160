#include "viewer/viewer_window.h"

namespace portiva {

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Vantor Viewer"));
  resize(1000, 700);
}

}  // namespace portiva
