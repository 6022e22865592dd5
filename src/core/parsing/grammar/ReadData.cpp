// The readData statement with its while, interval and period clauses, and
// its neighbour the readDatum statement.
#include <utility>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::readData {

using namespace peg;
using ast::make;

// Fills in every rule of `r`: `statements::define` calls only this function for the module, so the
// clause rules and readDatum are defined from here.
void define(const Grammar& g, Rules& r) {
  using OptClause = std::optional<Ptr<ast::IdGetsString>>;

  defineClauses(g, r);

  // The clauses have one fixed order inside the braces, and at least one identifier expression
  // must end the list. After the cut a failure is final: `readData { }` is an error, not a cue to
  // try another statement.
  r.apply =
      map(seq(kw("readData"), cut(), opt(g.idGetsString("id")),
              opt(g.idGetsString("strategy", "<:strategyName")), tok("{"), opt(g.description), opt(r.while_),
              opt(g.endRunGroup), opt(r.intPerChoice), rep1(g.expr.idExpression), tok("}")),
          [](Terminal&& k, OptClause&& id, OptClause&& strategy, Terminal&& open, ast::OptTerminal&& desc,
             std::optional<Ptr<ast::DescValueClauseType>>&& whileClause,
             std::optional<Ptr<ast::EndRunGroup>>&& ending,
             std::optional<Ptr<ast::IntervalOrPeriodChoice>>&& timing,
             std::vector<Ptr<ast::IdExpression>>&& ids, Terminal&& close) {
            // cut() yields no value, so the eleven parts of the sequence arrive as ten parameters,
            // in the same order.
            return make<ast::ReadDataType>(std::move(k), std::move(id), std::move(strategy), std::move(open),
                                           std::move(desc), std::move(whileClause), std::move(ending),
                                           std::move(timing), std::move(ids), std::move(close));
          });
  defineReadDatum(g, r);
}

}  // namespace orvalin::parser::readData
