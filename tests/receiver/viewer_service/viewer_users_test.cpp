// The users file viewerUsers.ini and its password hashes: loading the line form, saving hashes
// owner-only (old plain entries included), the dialog's add and remove, and the login check.
#include "receiver/viewer_service/viewer_users.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/file_utils.h"
#include "receiver/viewer_service/password_hash.h"

namespace portiva {
namespace {

// Two hashes of the same password differ because each carries its own salt. So CheckPassword must
// work out the hash again from the stored salt rather than compare strings. It must also accept
// only the exact text: another case or an empty password fails.
TEST(PasswordHash, MatchesOnlyTheExactPassword) {
  const QString hash = HashPassword(QStringLiteral("Secret1"), 1000);
  EXPECT_TRUE(IsPasswordHash(hash));
  EXPECT_FALSE(hash.contains(QStringLiteral("Secret1")));
  EXPECT_TRUE(CheckPassword(QStringLiteral("Secret1"), hash));
  EXPECT_FALSE(CheckPassword(QStringLiteral("secret1"), hash));
  EXPECT_FALSE(CheckPassword(QString(), hash));
  EXPECT_NE(HashPassword(QStringLiteral("Secret1"), 1000), hash);  // a fresh salt each time
}

// A stored value that is not a hash is compared with the password as plain text, and case counts.
// Each malformed "pbkdf2-sha256$" value matches nothing, not even the same string typed as the
// password, so a broken hash never falls back to that plain comparison.
TEST(PasswordHash, PlainValuesCompareExactlyAndMalformedHashesMatchNothing) {
  EXPECT_TRUE(CheckPassword(QStringLiteral("Secret1"), QStringLiteral("Secret1")));
  EXPECT_FALSE(CheckPassword(QStringLiteral("SECRET1"), QStringLiteral("Secret1")));
  for (const char* bad : {"pbkdf2-sha256$", "pbkdf2-sha256$0$AAAA$AAAA", "pbkdf2-sha256$10$!!$??", "pbkdf2-sha256$10$AAAA$AAAA"}) {
    EXPECT_FALSE(CheckPassword(QString::fromLatin1(bad), QString::fromLatin1(bad))) << bad;
  }
}

// Each test gets a fresh temporary folder. File() is the name TViewerUsers::FileName builds in it,
// so CheckViewerLogin(Dir(), ...) reads the same file the test wrote.
class ViewerUsersTest : public ::testing::Test {
 protected:
  QString Dir() const { return dir_.path() + u'/'; }
  QString File() const { return TViewerUsers::FileName(Dir()); }
  QTemporaryDir dir_;
};

TEST_F(ViewerUsersTest, LoadTakesLoginEqualsValueLinesOnly) {
  // Of the six lines, three are kept. An empty login, a line without '=' and a blank line are
  // dropped. The value is everything after the first '=', so "op2=a=b" keeps "a=b" and "op3="
  // gives an empty secret. CRLF and bare LF endings both end a line.
  WriteStringToFile(File(), "operator1=Secret1\r\n=nologin\r\nno equals sign\r\n\r\nop2=a=b\nop3=\r\n");
  const TViewerUsers users = TViewerUsers::Load(File());
  ASSERT_EQ(users.Entries().size(), 3u);
  EXPECT_EQ(users.Entries()[0].login, QStringLiteral("operator1"));
  EXPECT_EQ(users.Entries()[0].secret, QStringLiteral("Secret1"));
  EXPECT_EQ(users.Entries()[1].secret, QStringLiteral("a=b"));
  EXPECT_EQ(users.Entries()[2].secret, QString());
  EXPECT_TRUE(TViewerUsers::Load(Dir() + QStringLiteral("missing.ini")).Entries().empty());
}

TEST_F(ViewerUsersTest, SaveHashesEveryPasswordAndKeepsTheFileToItsOwner) {
  // A plain entry written by an older file is hashed on save, just like the newly added one.
  WriteStringToFile(File(), "operator1=Secret1\r\n");
  TViewerUsers users = TViewerUsers::Load(File());
  EXPECT_TRUE(users.Add(QStringLiteral("op2"), QStringLiteral("pw2")));
  ASSERT_TRUE(users.Save(File()));

  const QByteArray text = ReadFileToString(File());
  EXPECT_FALSE(text.contains("Secret1"));
  EXPECT_FALSE(text.contains("pw2"));
  EXPECT_TRUE(text.startsWith("operator1=pbkdf2-sha256$"));
  // Two entries give two lines, each ended by CRLF.
  EXPECT_EQ(text.count("\r\n"), 2);
  // Neither group nor others may read the saved file, and others may not write it.
  EXPECT_EQ(QFile::permissions(File()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());

  EXPECT_EQ(CheckViewerLogin(Dir(), QStringLiteral("operator1"), QStringLiteral("Secret1")), TLoginVerdict::Accepted);
  // The login lookup ignores case: "OP2" finds the entry added as "op2".
  EXPECT_EQ(CheckViewerLogin(Dir(), QStringLiteral("OP2"), QStringLiteral("pw2")), TLoginVerdict::Accepted);
  // Saving again keeps the hashes as they are.
  TViewerUsers again = TViewerUsers::Load(File());
  // The file must come back byte for byte the same. Hashing an existing hash again would draw a
  // new salt and change the text.
  ASSERT_TRUE(again.Save(File()));
  EXPECT_EQ(ReadFileToString(File()), text);
}

TEST_F(ViewerUsersTest, AddRefusesEmptyAndDuplicateLoginsAndRemoveTakesARow) {
  TViewerUsers users;
  EXPECT_TRUE(users.Add(QStringLiteral("operator1"), QStringLiteral("a")));
  // The duplicate check ignores case, and an empty login is refused. An empty password is still
  // allowed.
  EXPECT_FALSE(users.Add(QStringLiteral("OPERATOR1"), QStringLiteral("b")));
  EXPECT_FALSE(users.Add(QString(), QStringLiteral("c")));
  EXPECT_TRUE(users.Add(QStringLiteral("op2"), QString()));
  // A row index past the end is ignored. Remove(0) drops the first row, which leaves only op2.
  users.Remove(5);
  users.Remove(0);
  ASSERT_EQ(users.Entries().size(), 1u);
  EXPECT_EQ(users.Entries()[0].login, QStringLiteral("op2"));
}

TEST_F(ViewerUsersTest, LoginCheckAgainstTheFile) {
  // A missing file is created empty, and then nobody logs in.
  EXPECT_EQ(CheckViewerLogin(Dir(), QStringLiteral("operator1"), QStringLiteral("x")), TLoginVerdict::NotFound);
  EXPECT_TRUE(QFile::exists(File()));
  EXPECT_EQ(ReadFileToString(File()), QByteArray());

  WriteStringToFile(File(), "operator1=Secret1\r\n");  // an old file with the password in the clear
  struct Case {
    const char* login;
    const char* password;
    TLoginVerdict verdict;
  };
  // Case is ignored for the login but kept for the password. An unknown login and an empty login
  // both give NotFound, not WrongPassword.
  for (const Case& c : {Case{"operator1", "Secret1", TLoginVerdict::Accepted}, Case{"OPERATOR1", "Secret1", TLoginVerdict::Accepted},
                        Case{"operator1", "secret1", TLoginVerdict::WrongPassword},
                        Case{"operator2", "Secret1", TLoginVerdict::NotFound}, Case{"", "", TLoginVerdict::NotFound}}) {
    EXPECT_EQ(CheckViewerLogin(Dir(), QString::fromLatin1(c.login), QString::fromLatin1(c.password)), c.verdict)
        << c.login << " " << c.password;
  }
}

}  // namespace
}  // namespace portiva
