#pragma once
// Helpers shared by the grammar tests: a compact summary of trees, and a run
// of one rule that reports what a failure looks like (offset, commit state,
// expected items).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/ast/Ast.h"
#include "core/parsing/grammar/Parser.h"
#include "core/parsing/peg/Peg.h"

namespace orvalin::grammartest {

/// A readable picture of a node: expressions in operator form ("(a + b)",
/// "(not x)", "p:x[3]", "5 m"), tokens as their lexemes, other records as
/// Kind(fields) with "-" for an absent option.
std::string summary(const pprint::Tree& t);
std::string summary(const ast::Node& n);
template <class T> std::string summary(const std::shared_ptr<T>& p) {
  return p ? summary(*p) : std::string("null");
}
template <class T> std::string summary(const ast::Ptr<T>& p) { return p ? summary(*p) : std::string("null"); }
inline std::string summary(const ast::Terminal& t) { return std::string(t.lexeme()); }

/// What one run of a rule came to.
struct Outcome {
  bool ok = false;
  std::string tree;                   ///< summary of the value (success)
  std::string rest;                   ///< the text left after it (success)
  std::string at;                     ///< "line:col" of the failure
  bool committed = false;             ///< the failure was final for enclosing choices
  std::vector<std::string> expected;  ///< traced expected items, most recent first
  std::string msg;                    ///< the quiet failure message
};

std::string lineCol(std::string_view text, int32_t index16);

template <class T> Outcome run(std::string_view text, const peg::P<T>& rule) {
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
  auto probe = parser::runRule(text, peg::alt(peg::map(rule, [](T&&) { return true; }), peg::pure(false)));
  o.committed = !probe.result.ok();
  return o;
}
template <class T> Outcome run(std::string_view text, const peg::Rule<T>& rule) {
  return run(text, rule.p());
}

enum Commit { kUncommitted, kCommitted };

/// One row of a grammar table: a text, the rule it is read with, and either
/// the tree and the text left unread, or the failure's line:column, whether
/// it was final for every enclosing choice, and every expected item listed at
/// the failure offset, each once, in the order in which they were first
/// attempted.
struct Case {
  std::string entry;
  std::string source;
  bool ok = false;
  std::string tree;  ///< success
  std::string rest;
  std::string at;  ///< failure
  Commit commit = kUncommitted;
  std::vector<std::string> expected;  ///< exactly these, in first-attempt order
};

inline Case ok(std::string entry, std::string source, std::string tree, std::string rest) {
  return Case{
      std::move(entry), std::move(source), true, std::move(tree), std::move(rest), "", kUncommitted, {}};
}
inline Case fails(std::string entry, std::string source, std::string at, Commit commit,
                  std::vector<std::string> expected) {
  return Case{std::move(entry), std::move(source), false, "", "", std::move(at), commit, std::move(expected)};
}

std::ostream& operator<<(std::ostream& os, const Case& c);

/// The items tried, in this order, where an operand of an expression may
/// begin (after the whitespace and comment items).
inline const std::vector<std::string> kOperandStart = {
    "\"abs\"",       "\"isNaN\"",    "\"not\"", "\"elapsed\"", "\"true\"", "\"false\"", "\"called\"",
    "\"\\\"\"",      "\"elapsed_\"", "\"-\"",   "\"+\"",       "[0-9]",    "\"nan\"",   "\"$\"",
    "\"customUri\"", "[a-z]",        "[A-Z]",   "\"_\"",       "\"(\""};

/// The lists one after the other.
inline std::vector<std::string> cat(std::vector<std::string> a, const std::vector<std::string>& b,
                                    const std::vector<std::string>& c = {}) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

/// `text` read with the rule of the grammar table named `entry` ("expr",
/// "orvalin", "tok({)", ...; GrammarEntries.cpp); nullopt for an unknown name.
std::optional<Outcome> runEntry(const std::string& entry, std::string_view text);

/// Checks what a row's text came to against the row (gtest expectations).
void expectOutcome(const Case& c, const Outcome& o);

/// The grammar tables' test (GrammarCasesTest.cpp); each table file
/// instantiates it with its rows.
class GrammarCase : public ::testing::TestWithParam<Case> {};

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
