// Entry of the viewer program.
#include <QApplication>

#include "viewer/viewer_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  portiva::ViewerWindow window;
  window.show();
  return app.exec();
}
