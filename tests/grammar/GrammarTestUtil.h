#pragma once
// Helpers shared by the grammar tests: a compact summary of trees, and a run
// of one rule that reports what a failure looks like (offset, commit state,
// expected items).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/Ast.h"
#include "core/parsing/Parser.h"
#include "core/parsing/peg/Peg.h"

namespace orvalin::grammartest {

/// A readable picture of a node: expressions in operator form ("(a + b)",
/// "(not x)", "p:x[3]", "5 m"), tokens as their lexemes, other records as
/// Kind(fields) with "-" for an absent option.
std::string summary(const pprint::Tree& t);
std::string summary(const ast::Node& n);
template <class T>
std::string summary(const std::shared_ptr<T>& p) {
  return p ? summary(*p) : std::string("null");
}
inline std::string summary(const ast::Terminal& t) { return std::string(t.lexeme()); }

/// What one run of a rule came to.
struct Outcome {
  bool ok = false;
  std::string tree;                    ///< summary of the value (success)
  std::string rest;                    ///< the text left after it (success)
  std::string at;                      ///< "line:col" of the failure
  bool committed = false;              ///< the failure was final for enclosing choices
  std::vector<std::string> expected;   ///< traced expected items, most recent first
  std::string msg;                     ///< the quiet failure message
};

std::string lineCol(std::string_view text, int32_t index16);

template <class T>
Outcome run(std::string_view text, const peg::P<T>& rule) {
  Outcome o;
  auto r = parser::runRule(text, rule);
  if (r.result.ok()) {
    o.ok = true;
    o.tree = summary(r.result.value());
    core::SourceText src{std::string(text)};
    o.rest = src.substr16(r.result.index(), src.size16());
    return o;
  }
  const peg::Failure& f = r.result.failure();
  o.at = lineCol(text, f.index());
  o.msg = f.msg();
  o.expected = f.trace().terminals;
  // A failure is final when not even an empty alternative after it is tried.
  auto probe = parser::runRule(
      text, peg::alt(peg::map(rule, [](T&&) { return true; }), peg::pure(false)));
  o.committed = !probe.result.ok();
  return o;
}
template <class T>
Outcome run(std::string_view text, const peg::Rule<T>& rule) {
  return run(text, rule.p());
}

/// The bytes of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
/// A source file of the project's test data.
struct SourceFile {
  std::string path;
  std::string text;
};
/// The ".orvalin" files below the directory `dir` of the source tree, in
/// path order.
std::vector<SourceFile> sourcesBelow(std::string_view dir);

/// s written n times.
std::string repeat(std::string_view s, int n);

inline bool has(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace orvalin::grammartest
