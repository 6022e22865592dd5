// The rules the statement, behavior and insert tables read their texts
// with. Kept apart from the tables: each rule type instantiates the engine's
// run anew.
#include <gtest/gtest.h>

#include <vector>

#include "StatementTestUtil.h"
#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::stmttest {

using grammartest::Outcome;

Outcome runCase(const Case& c) {
  const parser::Grammar& g = parser::grammar();
  const parser::StatementRules& s = parser::statementRules();
  if (c.entry == "stmt") return grammartest::run(c.source, s.maTypeChoice.apply);
  if (c.entry == "testCode") return grammartest::run(c.source, s.testCode.apply);
  if (c.entry == "list") {
    // A list's value shown as the list of its records.
    static const peg::P<pprint::Tree> list = peg::map(
        g.statementList, [](std::vector<ast::Ptr<ast::MATypeChoice>>&& v) { return pprint::treeOf(v); });
    return grammartest::run(c.source, list);
  }
  if (c.entry == "orvalin") return grammartest::run(c.source, g.orvalin);
  ADD_FAILURE() << "no entry rule " << c.entry;
  return Outcome{};
}

}  // namespace orvalin::stmttest
