// The Viewer Users dialog over a real users file: add, refuse a listed login, remove, save.
#include "receiver/ui/users_form.h"

#include "common/file_utils.h"
#include "receiver/viewer_service/viewer_users.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace portiva {
namespace {

// The saved file does not hold the plain password, yet CheckViewerLogin accepts it, and logins
// match regardless of letter case.
TEST(UsersFormTest, AddRemoveAndSaveHashedLogins) {
  QTemporaryDir dir;
  const QString file = TViewerUsers::FileName(dir.path() + "/");
  WriteStringToFile(file, "anna=secret1\r\n");
  TUsersForm form(file);
  // The file's plain "anna=secret1" entry is loaded, and its password is not shown in the list.
  form.LoadUsers();
  ASSERT_EQ(form.list().rowCount(), 1);
  EXPECT_NE(form.list().item(0, 1)->text(), QStringLiteral("secret1")) << "passwords are not shown";

  form.editLogin().setText("bob");
  form.editPassword().setText("pw2");
  form.AddClick();
  EXPECT_EQ(form.list().rowCount(), 2);
  // A successful add clears the login box for the next entry.
  EXPECT_TRUE(form.editLogin().text().isEmpty());
  form.editLogin().setText("ANNA");
  form.AddClick();
  EXPECT_EQ(form.list().rowCount(), 2) << "a listed login in other letters is refused";

  // Row 0 is anna's, so after removing it and saving, her login is NotFound.
  form.list().setCurrentCell(0, 0);
  form.RemoveClick();
  form.OKClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(CheckViewerLogin(dir.path() + "/", "BOB", "pw2"), TLoginVerdict::Accepted);
  EXPECT_EQ(CheckViewerLogin(dir.path() + "/", "anna", "secret1"), TLoginVerdict::NotFound);
  EXPECT_FALSE(ReadFileToString(file).contains("pw2"));
}

TEST(UsersFormTest, LoginBoxTakesOnlyLoginCharacters) {
  TUsersForm form(QStringLiteral("/nonexistent/viewerUsers.ini"));
  QString text = QStringLiteral("ab c");
  int pos = 0;
  // A space is refused; letters, digits, '.', '-', '_' and '@' are accepted.
  EXPECT_EQ(form.editLogin().validator()->validate(text, pos), QValidator::Invalid);
  text = QStringLiteral("a.b-c_d@1");
  EXPECT_EQ(form.editLogin().validator()->validate(text, pos), QValidator::Acceptable);
}

}  // namespace
}  // namespace portiva
