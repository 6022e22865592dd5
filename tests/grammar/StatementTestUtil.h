#pragma once
// The case table shared by the statement, behavior and insert tests: a text,
// the rule it is read with, and either the tree and the text left unread, or
// the failure's line:column, whether it was final and the expected items that
// must be listed there, in the order in which they were attempted. The
// parameterized test itself is defined once, in StatementCasesTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "GrammarTestUtil.h"

namespace orvalin::stmttest {

enum Commit { kUncommitted, kCommitted };

struct Case {
  std::string entry;  ///< "stmt", "list", "testCode" or "orvalin"
  std::string source;
  bool ok = false;
  std::string tree;  ///< success
  std::string rest;
  std::string at;  ///< failure
  Commit commit = kUncommitted;
  std::vector<std::string> expected;  ///< attempt order; others may stand between them
};

inline Case ok(std::string entry, std::string source, std::string tree, std::string rest) {
  return Case{std::move(entry), std::move(source), true, std::move(tree), std::move(rest), "",
              kUncommitted, {}};
}
inline Case fails(std::string entry, std::string source, std::string at, Commit commit,
                  std::vector<std::string> expected) {
  return Case{std::move(entry), std::move(source), false, "", "", std::move(at), commit,
              std::move(expected)};
}

inline std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.entry << " <- \"" << c.source << "\"";
}

/// Runs a case's text with its entry rule.
grammartest::Outcome runCase(const Case& c);

/// True when `wanted` occur in `attempted` in this order (not necessarily
/// next to each other).
inline bool inOrder(const std::vector<std::string>& attempted,
                    const std::vector<std::string>& wanted) {
  auto it = attempted.begin();
  for (const auto& w : wanted) {
    it = std::find(it, attempted.end(), w);
    if (it == attempted.end()) return false;
    ++it;
  }
  return true;
}

class StatementCase : public ::testing::TestWithParam<Case> {};

}  // namespace orvalin::stmttest
