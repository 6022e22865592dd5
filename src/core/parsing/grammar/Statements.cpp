#include "core/parsing/grammar/Statements.h"

#include <string_view>
#include <utility>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin {
ORVALIN_STATEMENT_RULE_TYPES(ORVALIN_PEG_INSTANTIATE_RULE)
}  // namespace orvalin

namespace orvalin::parser {

using namespace peg;
using ast::make;

namespace {

const StatementRules* gRules = nullptr;

/// The statement rule `stmt` with its node wrapped in the choice record W.
template <class W, class T> P<Ptr<ast::MATypeChoice>> wrap(const P<Ptr<T>>& stmt) {
  return map(stmt, [](Ptr<T>&& s) -> Ptr<ast::MATypeChoice> { return make<W>(std::move(s)); });
}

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
  c.apply = keywordChoice<Ptr<ast::MATypeChoice>>(
      {c.cAssign.p(), c.cTouch.p(), c.cAggregate.p(), c.cBehavior.p(), c.cCall.p(), c.cInsert.p(),
       c.cReadData.p(), c.cReadDatum.p(), c.cSendData.p(), c.cSysLog.p(), c.cAgMacro.p()});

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
