/*
 * Wraps the 8-bit PCRE2 library. The constructor compiles the pattern through a compile context
 * that accepts any newline sequence, and the context is freed on every exit path. FirstMatch
 * creates fresh match data for each call, so calls share only the compiled code, which they only
 * read.
 */
#include "receiver/station/pcre_search.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace portiva {

TPcreSearch::TPcreSearch(const char* pattern) {
  std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // Options 0 means default syntax; on failure PCRE2 fills errorCode and errorOffset and code_
  // stays null.
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &errorCode, &errorOffset,
                        context.get());
  if (!code_) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof message);
    // The throw leaves the constructor, so the destructor never runs with a null code_.
    throw std::runtime_error(std::string("ERR in TPcreSearch: ") + reinterpret_cast<const char*>(message));
  }
}

TPcreSearch::~TPcreSearch() { pcre2_code_free(code_); }

QByteArray TPcreSearch::FirstMatch(QByteArrayView subject) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
  // Any rc below 1, whether no match or a matching error, gives an empty array.
  const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                             PCRE2_NOTEMPTY, match.get(), nullptr);
  if (rc < 1) return {};
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  // ovector[0] and ovector[1] bound the whole match; lookarounds are not part of it, so only the
  // text between the markers is copied.
  return QByteArray(subject.data() + ovector[0], qsizetype(ovector[1] - ovector[0]));
}

}  // namespace portiva
