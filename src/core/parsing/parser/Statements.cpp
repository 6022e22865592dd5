#include "core/parsing/parser/Statements.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/parsing/parser/StatementRules.h"

namespace orvalin {
ORVALIN_STATEMENT_RULE_TYPES(ORVALIN_PEG_INSTANTIATE_RULE)
}  // namespace orvalin

namespace orvalin::parser {

using namespace peg;
using ast::make;

namespace {

const StatementRules* gRules = nullptr;

/// The statement rule `stmt` with its node wrapped in the choice record W.
template <class W, class T>
P<Ptr<ast::MATypeChoice>> wrap(const P<Ptr<T>>& stmt) {
  return map(stmt, [](Ptr<T>&& s) -> Ptr<ast::MATypeChoice> { return make<W>(std::move(s)); });
}

/// The statement choice. Every alternative begins with its own keyword and
/// commits right after it, so in a quiet run the word at the statement's
/// start decides which one alternative can match, and the others, which
/// would fail there without a commit and without side effects, are skipped.
/// A verbose re-run tries them all in order from the failure's line on, so
/// that every expected item is recorded as the plain choice records it.
struct StatementChoiceNode final : peg::detail::Node<Ptr<ast::MATypeChoice>> {
  static constexpr size_t kCount = 11;
  std::array<std::string_view, kCount> keywords;
  std::array<P<Ptr<ast::MATypeChoice>>, kCount> alternatives;
  P<Ptr<ast::MATypeChoice>> plain;  // the ordered choice itself

  bool run(Ctx& c, Ptr<ast::MATypeChoice>* out) const override {
    constexpr int kLevels = parser::detail::kSkipLevels;
    if (!c.quick(kLevels) && !c.traceMayQuick(kLevels)) return plain.node()->run(c, out);
    // A keyword matches exactly when the run of identifier characters after
    // the whitespace is the keyword itself.
    const std::string_view word = parser::detail::wordAt(c, c.pos);
    // The alternatives skipped fail at their keyword, on the word's line: a
    // trace skips them too on the lines before the failure's.
    if (!c.quickBefore(kLevels, static_cast<size_t>(word.data() - c.data)))
      return plain.node()->run(c, out);
    for (size_t i = 0; i < kCount; ++i) {
      if (keywords[i] != word) continue;
      const size_t start = c.pos;
      const bool outerCut = c.cut;
      c.cut = false;
      if (alternatives[i].node()->run(c, out)) {
        c.cut = outerCut || c.cut;
        return true;
      }
      if (c.cut) return false;
      c.pos = start;
      c.cut = outerCut;
      return false;
    }
    // No alternative's keyword: the choice fails at its start, uncommitted.
    return false;
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    plain.node()->describe(out, depth, compound);
  }
};

}  // namespace

namespace statements {

void define(Grammar& g) {
  // Built once, inside the grammar's construction, and kept with it.
  static StatementRules rules;
  assign::define(g, rules.assign);
  touch::define(g, rules.touch);
  call::define(g, rules.call);
  readData::define(g, rules.readData);
  sendData::define(g, rules.sendData);
  syslog::define(g, rules.syslog);
  testCode::define(g, rules.testCode);
  behavior::define(g, rules.behavior);
  insert::define(g, rules.insert);

  // The statement choice: the first word selects the statement, since every
  // alternative commits right after its keyword.
  maTypeChoice::Rules& c = rules.maTypeChoice;
  c.cAssign = wrap<ast::MATypeChoiceAssign>(rules.assign.apply.p());
  c.cTouch = wrap<ast::MATypeChoiceTouch>(rules.touch.apply.p());
  c.cAggregate = wrap<ast::MATypeChoiceAggregate>(g.aggregateType.p());
  c.cBehavior = wrap<ast::MATypeChoiceBehavior>(rules.behavior.apply.p());
  c.cCall = wrap<ast::MATypeChoiceCall>(rules.call.apply.p());
  c.cInsert = wrap<ast::MATypeChoiceInsert>(rules.insert.apply.p());
  c.cReadData = wrap<ast::MATypeChoiceReadData>(rules.readData.apply.p());
  c.cReadDatum = wrap<ast::MATypeChoiceReadDatum>(rules.readData.readDatum.p());
  c.cSendData = wrap<ast::MATypeChoiceSendData>(rules.sendData.apply.p());
  c.cSysLog = wrap<ast::MATypeChoiceSysLog>(rules.syslog.apply.p());
  c.cAgMacro = wrap<ast::MATypeChoiceAggregateMacro>(g.aggregateMacro.p());
  auto choice = std::make_shared<StatementChoiceNode>();
  choice->keywords = {"assign",   "touch",     "aggregate", "behavior", "call",  "insert",
                      "readData", "readDatum", "sendData",  "syslog",   "macro"};
  choice->alternatives = {c.cAssign.p(),   c.cTouch.p(),     c.cAggregate.p(), c.cBehavior.p(),
                          c.cCall.p(),     c.cInsert.p(),    c.cReadData.p(),  c.cReadDatum.p(),
                          c.cSendData.p(), c.cSysLog.p(),    c.cAgMacro.p()};
  choice->plain = alt(c.cAssign, c.cTouch, c.cAggregate, c.cBehavior, c.cCall, c.cInsert,
                      c.cReadData, c.cReadDatum, c.cSendData, c.cSysLog, c.cAgMacro);
  c.apply = P<Ptr<ast::MATypeChoice>>(std::move(choice));

  g.maTypeChoice = c.apply.p();
  g.testCode = rules.testCode.apply.p();
  gRules = &rules;
}

}  // namespace statements

const StatementRules& statementRules() {
  grammar();
  return *gRules;
}

}  // namespace orvalin::parser
