#pragma once
// Hand-written matchers for the few fixed patterns the knowledge base applies
// to outside text. A backtracking regex engine recurses per character and can
// exhaust the stack on a long line; these run in one pass.
#include <string_view>

namespace orvalin::info::textmatch {

/// True when `s` holds a character that "." of the pattern dialect does not
/// match: line feed, carriage return, U+0085, U+2028, U+2029.
inline bool hasLineTerminator(std::string_view s) {
  return s.find_first_of("\n\r") != std::string_view::npos ||
         s.find("\xC2\x85") != std::string_view::npos || s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

/// `\s`: space, \t, \n, \v, \f, \r.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
/// `\w`: an ASCII letter or digit, or "_".
inline bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace orvalin::info::textmatch
