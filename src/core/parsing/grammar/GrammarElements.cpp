// Missions, aggregates, aggregate macros and the top rule.
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/parsing/grammar/GrammarParts.h"

namespace orvalin::parser {

using namespace peg;
using ast::make;
using parts::widen;

namespace {

using Sections = std::tuple<std::optional<Ptr<ast::TestCode>>, ast::OptTerminal,
                            std::optional<Ptr<ast::DefineArgs>>, std::optional<Ptr<ast::DefineArgs>>>;
using Endings =
    std::tuple<std::optional<Ptr<ast::EndRunGroup>>, std::optional<Ptr<ast::DescValueClauseType>>>;

Ptr<ast::AggregateType> buildAggregate(Terminal&& k, ast::OptTerminal&& name, Terminal&& open,
                                       Sections&& head, Ptr<ast::RunInGroup>&& run, Endings&& tail,
                                       std::vector<Ptr<ast::MATypeChoice>>&& choices, Terminal&& close) {
  auto& [test, desc, args, outs] = head;
  auto& [ending, pre] = tail;
  return make<ast::AggregateType>(std::move(k), std::move(name), std::move(open), std::move(test),
                                  std::move(desc), std::move(args), std::move(outs), std::move(run),
                                  std::move(ending), std::move(pre), std::move(choices), std::move(close));
}

/// The parts of an aggregate: "aggregate" commit, an optional name commit,
/// "{" commit, then the rest in order.
struct AggregateParts {
  P<Terminal> keyword;
  P<ast::OptTerminal> name;
  P<Terminal> open;
  P<Sections> sections;
  P<Ptr<ast::RunInGroup>> run;
  P<Endings> endings;
  P<std::vector<Ptr<ast::MATypeChoice>>> statements;
  P<Terminal> close;

  P<Ptr<ast::AggregateType>> composed() const {
    return map(seq(keyword, cut(), name, cut(), open, cut(), sections, run, endings, statements, close),
               buildAggregate);
  }
};

/// An aggregate, the statement a mission holds most of, read in the quiet
/// run as the composed sequence reads it (the same parts, the same commit
/// points, failing where a part fails) with the record built from the parts
/// directly instead of through the sequence's tuple and callback.
struct QuickAggregateNode final : peg::detail::StandInNode<Ptr<ast::AggregateType>> {
  AggregateParts parts;

  explicit QuickAggregateNode(AggregateParts p) : parts(std::move(p)) { composed = parts.composed(); }

  bool run(Ctx& c, Ptr<ast::AggregateType>* out) const override {
    // The parts run at the depth the composed sequence runs them at.
    if (out == nullptr || !c.quick(0)) return composed.node()->run(c, out);
    Terminal k;
    ast::OptTerminal name;
    Terminal open;
    Sections head;
    Ptr<ast::RunInGroup> group;
    Endings tail;
    std::vector<Ptr<ast::MATypeChoice>> choices;
    Terminal close;
    if (!parts.keyword.node()->run(c, &k)) return false;
    c.cut = true;
    if (!parts.name.node()->run(c, &name)) return false;
    c.cut = true;
    if (!parts.open.node()->run(c, &open)) return false;
    c.cut = true;
    if (!parts.sections.node()->run(c, &head) || !parts.run.node()->run(c, &group) ||
        !parts.endings.node()->run(c, &tail) || !parts.statements.node()->run(c, &choices) ||
        !parts.close.node()->run(c, &close))
      return false;
    *out = buildAggregate(std::move(k), std::move(name), std::move(open), std::move(head), std::move(group),
                          std::move(tail), std::move(choices), std::move(close));
    return true;
  }
};

}  // namespace

void Grammar::defineElements() {
  const P<ast::OptTerminal> optDescription = optionalDescription();

  // The optional sections that may open a mission's or an aggregate's body,
  // and the ending clauses after an aggregate's run group: each looked for
  // only where one of them may begin.
  const P<Sections> sections = emptyUnless(
      seq(opt(guarded(testCode)), optDescription, opt(guarded(defineArgs)), opt(guarded(defineOutput))));
  const P<Endings> endings = emptyUnless(seq(opt(guarded(endRunGroup)), opt(guarded(preemptive))));

  missionType =
      map(seq(kw("mission"), cut(), identifier, cut(), tok("{"), cut(), sections, opt(guarded(endRunGroup)),
              statementList, tok("}")),
          [](Terminal&& k, Terminal&& name, Terminal&& open, Sections&& head,
             std::optional<Ptr<ast::EndRunGroup>>&& ending, std::vector<Ptr<ast::MATypeChoice>>&& choices,
             Terminal&& close) {
            auto& [test, desc, args, outs] = head;
            return make<ast::MissionType>(std::move(k), std::move(name), std::move(open), std::move(test),
                                          std::move(desc), std::move(args), std::move(outs),
                                          std::move(ending), std::move(choices), std::move(close));
          });
  aggregateType = P<Ptr<ast::AggregateType>>(std::make_shared<QuickAggregateNode>(
      AggregateParts{kw("aggregate"), opt(identifier), tok("{"), sections, runInGroupWithKeyword, endings,
                     statementList, tok("}")}));
  aggregateMacro = map(seq(kw("macro"), cut(), identifier, tok("="), digits, tok(".."), cut(), digits,
                           tok("{"), aggregateType, tok("}")),
                       [](Terminal&& k, Terminal&& name, Terminal&& gets, Terminal&& lo, Terminal&& dots,
                          Terminal&& hi, Terminal&& open, Ptr<ast::AggregateType>&& agg, Terminal&& close) {
                         return make<ast::AggregateMacro>(std::move(k), std::move(name), std::move(gets),
                                                          std::move(lo), std::move(dots), std::move(hi),
                                                          std::move(open), std::move(agg), std::move(close));
                       });

  // ---- top rule --------------------------------------------------------------
  orvalin =
      map(seq(alt(widen<ast::MissionElem>(missionType), widen<ast::MissionElem>(aggregateType)), ws::preWs(),
              end()),
          [](Ptr<ast::MissionElem>&& elem, std::string&& endWs, Ctx& c) {
            Accumulators& acc = accumulators(c);
            std::vector<Ptr<ast::InsertType>> inserts(acc.insertTypes.rbegin(), acc.insertTypes.rend());
            return make<ast::OrvalinTopLevel>(std::move(elem), std::move(endWs), std::move(inserts),
                                              acc.invokedBehaviorIds, acc.usedUnitNames, acc.otherPrefixes);
          });
}

}  // namespace orvalin::parser
