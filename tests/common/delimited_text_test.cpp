#include "common/delimited_text.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(SplitDelimitedText, FollowsTheQuoteBlankAndEmptyFieldRules) {
  struct Case {
    const char* text;
    char separator;
    QStringList expected;
  };
  const Case cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}},
      {"a,,b", ',', {"a", "", "b"}},          // an empty field between separators stays
      {"a,b,", ',', {"a", "b", ""}},          // a separator at the end adds an empty field
      {",a", ',', {"", "a"}},
      {"", ',', {}},
      {"  \t ", ',', {}},
      {"a b,c", ',', {"a", "b", "c"}},        // blanks outside quotes also separate
      {"  a  ,  b  ", ',', {"a", "b"}},       // and are skipped around separators
      {"\"a b\",\"c,d\"", ',', {"a b", "c,d"}},
      {"\"say \"\"hi\"\"\",x", ',', {"say \"hi\"", "x"}},
      {"\"\",\"\"", ',', {"", ""}},           // quoted empty fields
      {"\"ab\"cd,e", ',', {"ab", "cd", "e"}}, // text after the closing quote is a field of its own
      {"\"open,to end", ',', {"open,to end"}},
      {"+CMGL: 3,\"REC UNREAD\",\"+37060000000\",,\"24/03/05,14:07:09+08\"", ',',
       {"+CMGL:", "3", "REC UNREAD", "+37060000000", "", "24/03/05,14:07:09+08"}},
      {"replace_cid_code=130=131", '=', {"replace_cid_code", "130", "131"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitDelimitedText(QString::fromLatin1(c.text), QLatin1Char(c.separator)), c.expected) << c.text;
  }
}

TEST(SplitDelimitedText, NulEndsTheLine) {
  const QString text = QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c");
  EXPECT_EQ(SplitDelimitedText(text, QLatin1Char(',')), QStringList({"a", "b"}));
}

}  // namespace
}  // namespace portiva
