#pragma once
// TUsersForm: the modal "Viewer Users" dialog: the logins of "viewerUsers.ini" with Add, Remove,
// OK (writes the file) and Cancel. Passwords are kept hashed, so the list shows them masked.
// Main thread only; a plain dialog.

#include "receiver/viewer_service/viewer_users.h"

#include <QDialog>

#include <exception>
#include <functional>

class QLineEdit;
class QTableWidget;

namespace portiva {

class TUsersForm : public QDialog {
  Q_OBJECT
 public:
  // usersFile: the full path of "viewerUsers.ini".
  explicit TUsersForm(QString usersFile, QWidget* parent = nullptr);

  // On show: the list from the file (empty when there is none).
  void LoadUsers();
  void AddClick();
  void RemoveClick();
  void OKClick();

  QTableWidget& list() { return *list_; }
  QLineEdit& editLogin() { return *editLogin_; }
  QLineEdit& editPassword() { return *editPassword_; }

  // Reports a failed write ("TUsersForm"); the dialog then stays open.
  std::function<void(const QString& place, const std::exception* error)> OnError;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Refill();

  const QString usersFile_;
  TViewerUsers users_;
  QTableWidget* list_;
  QLineEdit* editLogin_;
  QLineEdit* editPassword_;
};

}  // namespace portiva
