#pragma once
// TPcreSearch: one compiled PCRE2 pattern (newline convention "any") that answers the first
// non-empty match in a text. Immutable after construction: any thread; owns the compiled code.

#include <QByteArray>
#include <QByteArrayView>

struct pcre2_real_code_8;

namespace portiva {

class TPcreSearch {
 public:
  // Throws std::runtime_error("ERR in TPcreSearch: <PCRE's message>") for a pattern that does not compile.
  explicit TPcreSearch(const char* pattern);
  ~TPcreSearch();
  TPcreSearch(const TPcreSearch&) = delete;
  TPcreSearch& operator=(const TPcreSearch&) = delete;

  // The text of the first match, empty matches rejected; empty when there is none.
  QByteArray FirstMatch(QByteArrayView subject) const;

 private:
  pcre2_real_code_8* code_;
};

}  // namespace portiva
