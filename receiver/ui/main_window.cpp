#include "receiver/ui/main_window.h"

#include <QCloseEvent>
#include <QMessageBox>

#include "common/version_info.h"
#include "receiver/panel/receiver_core.h"

namespace portiva {

MainWindow::MainWindow(ReceiverCore& core, QWidget* parent) : QMainWindow(parent), core_(core) {
  setWindowTitle(VersionCaption(VersionOfFile()));
  resize(1000, 700);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A receiver that never started closes without a question and without the shutdown steps.
  if (!core_.IsStarted()) {
    event->accept();
    return;
  }
  if (QMessageBox::question(this, windowTitle(), QStringLiteral("Close application?"),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  core_.Shutdown();
  event->accept();
}

}  // namespace portiva
