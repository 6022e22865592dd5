#pragma once
// Hand-written matchers for the few fixed patterns the knowledge base applies
// to outside text. A backtracking regex engine recurses per character and can
// exhaust the stack on a long line; these run in one pass.
#include <string_view>

namespace orvalin::info::textmatch {

/// True when `s` holds a character that "." of the pattern dialect does not
/// match: line feed, carriage return, U+0085, U+2028, U+2029.
inline bool hasLineTerminator(std::string_view s) {
  // One pass: "\n", "\r", U+0085, U+2028, U+2029.
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r') return true;
    if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
      return true;
  }
  return false;
}

/// `\s`: space, \t, \n, \v, \f, \r.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
/// `\w`: an ASCII letter or digit, or "_".
inline bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace orvalin::info::textmatch
