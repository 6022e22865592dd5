// The rules the grammar table reads its texts with, by entry name. Kept apart
// from the table: each rule type instantiates the engine's run anew.
#include <functional>
#include <map>

#include "GrammarTestUtil.h"

namespace orvalin::grammartest {

namespace {

using Runner = std::function<Outcome(std::string_view)>;

// The lambda keeps a reference to the rule, not a copy, so a rule passed here must live as long as
// the Runner. A temporary would bind to the parameter too and leave the Runner dangling, which is
// why the rules built below are statics.
template <class R> Runner runner(const R& rule) {
  return [&rule](std::string_view text) { return grammartest::run(text, rule); };
}

// The map is filled by the lambda on the first call and the same map is returned from then on, so
// the rules are wired up once however many rows run.
const std::map<std::string, Runner>& entries() {
  static const std::map<std::string, Runner> m = [] {
    const parser::Grammar& g = parser::grammar();
    const exprParser::Rules& e = g.expr;
    std::map<std::string, Runner> r;
    r["orvalin"] = runner(g.orvalin);
    r["expr"] = runner(e.orExpression);
    r["idExpression"] = runner(e.idExpression);
    r["defineArgExpression"] = runner(e.defineArgExpression);
    r["arrayExpression"] = runner(e.arrayExpression);
    r["arrayExplicitExpression"] = runner(e.arrayExplicitExpression);
    r["arrayRangesExpression"] = runner(e.arrayRangesExpression);
    r["arrayAccess"] = runner(g.arrayAccess);
    r["behaviorId"] = runner(g.behaviorId);
    r["service"] = runner(g.service);
    r["withUnits"] = runner(g.withUnits);
    r["qidOrIdExpression"] = runner(g.qidOrIdExpression);
    // Only text starting exactly with "output" takes the first rule; a leading blank sends it to
    // defineArgs.
    r["defineArgs"] = [&g](std::string_view t) {
      // Either section: the keyword picks the rule.
      return grammartest::run(t, t.find("output") == 0 ? g.defineOutput : g.defineArgs);
    };
    r["defineArg"] = runner(g.defineArg);
    r["runInGroupWithKeyword"] = runner(g.runInGroupWithKeyword);
    r["runInGroupNoKeyword"] = runner(g.runInGroupNoKeyword);
    r["repeatGetsChoice"] = runner(g.repeatGetsChoice);
    r["endRunGroup"] = runner(g.endRunGroup);
    r["preemptive"] = runner(g.preemptive);
    r["aggregateType"] = runner(g.aggregateType);
    r["aggregateMacro"] = runner(g.aggregateMacro);
    // Rules built from arguments are built once here and kept.
    static const auto idClause = g.idGetsString("id");
    static const auto strategyClause = g.idGetsString("strategy", "<:strategyName");
    static const auto kwMacro = parser::kw("macro");
    static const auto kwIn = parser::kw("in");
    static const auto tokOpen = parser::tok("{");
    static const auto tokDots = parser::tok("..");
    static const auto tokLe = parser::tok("<=");
    r["idGetsString(id)"] = runner(idClause);
    r["idGetsString(strategy)"] = runner(strategyClause);
    r["kw(macro)"] = runner(kwMacro);
    r["kw(in)"] = runner(kwIn);
    r["tok({)"] = runner(tokOpen);
    r["tok(..)"] = runner(tokDots);
    r["tok(<=)"] = runner(tokLe);
    return r;
  }();
  return m;
}

}  // namespace

// Looks up with find because the map is const and a misspelt entry must not create one. An empty
// optional means only that no such entry exists; a parse that fails still comes back as an
// Outcome, with ok false.
std::optional<Outcome> runEntry(const std::string& entry, std::string_view text) {
  auto it = entries().find(entry);
  if (it == entries().end()) return std::nullopt;
  return it->second(text);
}

}  // namespace orvalin::grammartest
