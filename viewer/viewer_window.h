#pragma once
// The viewer's main window: mirrors a receiver's logs and unit table over the link.

#include <QMainWindow>

namespace portiva {

class ViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit ViewerWindow(QWidget* parent = nullptr);
};

}  // namespace portiva
