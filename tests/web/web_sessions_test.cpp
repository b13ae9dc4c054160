// Browser sessions: secrets and tokens that cannot be guessed from each other, the cookie read
// back from a Cookie header, tokens compared exactly, and sessions left unused found for ending.
#include "web/web_sessions.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace portiva {
namespace {

// A fixed time makes the last-use comparisons in these tests repeatable.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));

TEST(WebSessionsTest, EachSessionHasItsOwnSecretTokenAndLinkId) {
  TWebSessions sessions;
  std::set<QByteArray> secrets;
  std::set<QByteArray> tokens;
  std::set<QString> ids;
  // The sets drop repeats, so sizes of 50 after 50 creations show that no secret, token or id came
  // out twice.
  for (int i = 0; i < 50; ++i) {
    const TWebSession& s = sessions.Create(QStringLiteral("oper"), QStringLiteral("10.0.0.1"), kNow);
    secrets.insert(s.secret);
    tokens.insert(s.token);
    ids.insert(s.id);
    // 43 characters of 6 bits each give 258 bits, the fewest such characters that hold 256.
    EXPECT_GE(s.secret.size(), 43);  // 256 bits
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{12}$")).match(s.id).hasMatch()) << s.id.toStdString();
    // "webAPI-~" is 8 characters, so with a 12-character id the name reaches exactly the limit of
    // 20.
    EXPECT_LE(QStringLiteral("webAPI-~").size() + s.id.size(), 20);  // a link name
  }
  EXPECT_EQ(secrets.size(), 50u);
  EXPECT_EQ(tokens.size(), 50u);
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_EQ(sessions.Count(), 50);
}

TEST(WebSessionsTest, FindRemoveAndUnusedSessions) {
  TWebSessions sessions;
  const TWebSession a = sessions.Create(QStringLiteral("a"), QStringLiteral("10.0.0.1"), kNow);
  const TWebSession b = sessions.Create(QStringLiteral("b"), QStringLiteral("10.0.0.2"), kNow);
  // Finding a by its secret at +600 s moves a's last use past +300 s, so only b is reported below.
  EXPECT_EQ(sessions.Find(a.secret, kNow.addSecs(600))->user, QStringLiteral("a"));  // used again
  // A session is found by its secret, not by its token; an empty key finds nothing either.
  EXPECT_EQ(sessions.Find(a.token, kNow), nullptr);
  EXPECT_EQ(sessions.Find(QByteArray(), kNow), nullptr);
  // b was last used at kNow, which is before kNow + 300 s, so b counts as unused.
  EXPECT_EQ(sessions.UnusedSince(kNow.addSecs(300)), (std::vector<QString>{b.id}));

  // After removal b's secret finds nothing, while a is still reachable by its id.
  sessions.Remove(b.id);
  EXPECT_EQ(sessions.Find(b.secret, kNow), nullptr);
  EXPECT_EQ(sessions.FindById(a.id)->user, QStringLiteral("a"));
  EXPECT_EQ(sessions.Count(), 1);
}

TEST(WebSessionsTest, TokensMatchOnlyExactly) {
  TWebSessions sessions;
  const TWebSession& s = sessions.Create(QStringLiteral("a"), QStringLiteral("10.0.0.1"), kNow);
  EXPECT_TRUE(TWebSessions::TokenMatches(s, s.token));
  QByteArray changed = s.token;
  // The last byte is set to 'A' unless it already is 'A', so the copy always differs from the
  // token by exactly one byte.
  changed[changed.size() - 1] = changed.back() == 'A' ? 'B' : 'A';
  // A one-byte change, one byte less, one byte more, an empty value and the session's own secret
  // must all be refused.
  for (const QByteArray& wrong : {changed, s.token.left(s.token.size() - 1), s.token + 'x', QByteArray(), s.secret}) {
    EXPECT_FALSE(TWebSessions::TokenMatches(s, wrong)) << wrong.constData();
  }
}

TEST(WebSessionsTest, TheCookieIsReadFromTheCookieHeader) {
  struct Case {
    const char* header;
    const char* value;
  };
  // The cookie name must match whole: a prefix or suffix on the name gives an empty value, while
  // '-', '_' and digits in the value are kept.
  const Case cases[] = {
      {"portiva_session=abc", "abc"},
      {"theme=dark; portiva_session=abc-_9; other=1", "abc-_9"},
      {"xportiva_session=abc", ""},
      {"portiva_sessionx=abc", ""},
      {"theme=dark", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TWebSessions::CookieValue(c.header), QByteArray(c.value)) << c.header;
}

}  // namespace
}  // namespace portiva
