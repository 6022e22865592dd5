// Missions, aggregates, aggregate macros and the top rule.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/parser/GrammarParts.h"

namespace orvalin::parser {

using namespace peg;
using ast::make;
using parts::widen;

// Builds the rules for the outermost constructs: missions, aggregates, macros around an aggregate,
// and the rule for a whole input. Each matches its clauses in a fixed order and moves the parts
// into one syntax node, so a node is made only after its last token has matched. The top rule
// takes a mission or an aggregate and adds what the accumulators of the parse context hold.
// Aggregates and macros are also alternatives of the statement choice, so they can nest.
void Grammar::defineElements() {
  const P<ast::OptTerminal> optDescription = optionalDescription();

  // A clause left out reaches the action as an empty optional. args and outs have the same type,
  // so swapping them in the parameter list would still compile and silently exchange the two.
  missionType =
      map(seq(kw("mission"), cut(), identifier, cut(), tok("{"), cut(), opt(guarded(testCode, "t")),
              optDescription, opt(guarded(defineArgs, "a")), opt(guarded(defineOutput, "o")),
              opt(guarded(endRunGroup, "bt")), statementList, tok("}")),
          [](Terminal&& k, Terminal&& name, Terminal&& open,
             std::optional<Ptr<ast::TestCode>>&& test, ast::OptTerminal&& desc,
             std::optional<Ptr<ast::DefineArgs>>&& args,
             std::optional<Ptr<ast::DefineArgs>>&& outs,
             std::optional<Ptr<ast::EndRunGroup>>&& ending,
             std::vector<Ptr<ast::MATypeChoice>>&& choices, Terminal&& close) {
            return make<ast::MissionType>(std::move(k), std::move(name), std::move(open),
                                          std::move(test), std::move(desc), std::move(args),
                                          std::move(outs), std::move(ending), std::move(choices),
                                          std::move(close));
          });
  // Unlike a mission, an aggregate may go unnamed but must state its run group, which is not
  // wrapped in opt. The cut after the keyword must stay: the quick path of the statement choice
  // tries only the alternative whose keyword it sees.
  aggregateType =
      map(seq(kw("aggregate"), cut(), opt(identifier), cut(), tok("{"), cut(),
              opt(guarded(testCode, "t")), optDescription, opt(guarded(defineArgs, "a")),
              opt(guarded(defineOutput, "o")), runInGroupWithKeyword,
              opt(guarded(endRunGroup, "bt")), opt(guarded(preemptive, "p")), statementList,
              tok("}")),
          [](Terminal&& k, ast::OptTerminal&& name, Terminal&& open,
             std::optional<Ptr<ast::TestCode>>&& test, ast::OptTerminal&& desc,
             std::optional<Ptr<ast::DefineArgs>>&& args,
             std::optional<Ptr<ast::DefineArgs>>&& outs, Ptr<ast::RunInGroup>&& run,
             std::optional<Ptr<ast::EndRunGroup>>&& ending,
             std::optional<Ptr<ast::DescValueClauseType>>&& pre,
             std::vector<Ptr<ast::MATypeChoice>>&& choices, Terminal&& close) {
            return make<ast::AggregateType>(std::move(k), std::move(name), std::move(open),
                                            std::move(test), std::move(desc), std::move(args),
                                            std::move(outs), std::move(run), std::move(ending),
                                            std::move(pre), std::move(choices), std::move(close));
          });
  // For example, macro m = 1..4 { aggregate { ... } } gives lo 1 and hi 4. The action keeps both
  // bounds as tokens and does not compare them.
  aggregateMacro =
      map(seq(kw("macro"), cut(), identifier, tok("="), digits, tok(".."), cut(), digits,
              tok("{"), aggregateType, tok("}")),
          [](Terminal&& k, Terminal&& name, Terminal&& gets, Terminal&& lo, Terminal&& dots,
             Terminal&& hi, Terminal&& open, Ptr<ast::AggregateType>&& agg, Terminal&& close) {
            return make<ast::AggregateMacro>(std::move(k), std::move(name), std::move(gets),
                                             std::move(lo), std::move(dots), std::move(hi),
                                             std::move(open), std::move(agg), std::move(close));
          });

  // ---- top rule --------------------------------------------------------------
  orvalin = map(seq(alt(widen<ast::MissionElem>(missionType),
                        widen<ast::MissionElem>(aggregateType)),
                    ws::preWs(), end()),
                [](Ptr<ast::MissionElem>&& elem, std::string&& endWs, Ctx& c) {
                  Accumulators& acc = accumulators(c);
                  // Copies the gathered inserts in reverse: A, B, C becomes C, B, A. The
                  // accumulator keeps its own order.
                  std::vector<Ptr<ast::InsertType>> inserts(acc.insertTypes.rbegin(),
                                                            acc.insertTypes.rend());
                  return make<ast::OrvalinTopLevel>(std::move(elem), std::move(endWs),
                                                    std::move(inserts), acc.invokedBehaviorIds,
                                                    acc.usedUnitNames, acc.otherPrefixes);
                });
}

}  // namespace orvalin::parser
