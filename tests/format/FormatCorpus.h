#pragma once
// What the formatter tests compare: a source's tree reduced to what the
// formatter must keep (the record kinds and token texts in order), its
// comments in order, and the formatted text itself.
#include <string>
#include <vector>

#include "core/parsing/ast/Ast.h"

namespace orvalin::formattest {

struct Source {
  std::string path;  ///< relative to the source directory
  std::string text;
};

/// Every ".orvalin" file below `dir` (relative to the source directory), sorted.
std::vector<Source> sourcesBelow(const std::string& dir);

/// The formatted text of `text`; fails the test (and returns "") when the
/// text does not parse.
std::string formatText(const std::string& text, bool simplify);

/// The record kinds and the token texts of the tree in order. Keyword and
/// service case, descriptions and test code are normalised as the formatter
/// writes them, so that a source and its formatted text compare equal.
std::vector<std::string> shape(const ast::OrvalinTopLevel& top);

/// Every comment of the tree ("#" to the end of its line), in source order.
std::vector<std::string> comments(const ast::OrvalinTopLevel& top);

/// Every comment of the text, found by a scan that knows strings,
/// descriptions and test code.
std::vector<std::string> commentsOfText(const std::string& text);

}  // namespace orvalin::formattest
