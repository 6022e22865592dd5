#pragma once
// The value pretty-printer of `compile --ast` and the `info` reports.
//
//   std::cout << orvalin::pprint::pretty(value) << '\n';
//   pretty(value, {.maxLines = 0});   // no line limit
//
// A record prints as its kind name and, in parentheses, its fields as
// `name = value` in field order; a value that fits the remaining width stays on
// one line, otherwise each field goes on its own line, indented one step
// deeper, and the closing parenthesis returns to the record's indentation.
// Collections print as List(...), Set(...), Map(k -> v, ...), Some(x), None;
// tuples as (a, b). Strings are quoted with escapes. Type and collection names
// are yellow, literals green (ANSI escapes, whatever the output is).
#include <cstdint>
#include <string>

#include "core/pprint/Describe.h"

namespace orvalin::pprint {

struct Options {
  int32_t width = 100;     ///< columns, counted in UTF-16 code units
  int32_t indent = 2;      ///< blanks per nesting level
  int32_t maxLines = 500;  ///< 0: no limit; a longer output ends with a "..." line
  bool color = true;
};

/// The printed lines, joined by "\n", without a final line break.
std::string render(const Tree& tree, const Options& options = {});

template <class T> std::string pretty(const T& value, const Options& options = {}) {
  return render(treeOf(value), options);
}

}  // namespace orvalin::pprint
