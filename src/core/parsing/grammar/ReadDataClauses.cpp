// The while, interval and period clauses of the readData statement.
#include <utility>
#include <vector>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::readData {

using namespace peg;
using ast::make;

void defineClauses(const Grammar& g, Rules& r) {
  // Commits after its keyword: a broken while clause is never taken as absent.
  r.while_ = map(seq(kw("while"), cut(), tok("("), opt(g.description), g.expr.orExpression, tok(")")),
                 [](Terminal&& k, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond, Terminal&& rp) {
                   std::vector<Terminal> kws;
                   kws.push_back(std::move(k));
                   return make<ast::DescValueClauseType>(std::move(kws), std::move(l), std::move(desc),
                                                         std::move(cond), std::move(rp));
                 });
  // The timing clauses have no commit point of their own; only one passed
  // inside their expressions makes their failure final.
  r.interval =
      map(seq(kw("interval"), tok("("), g.expr.idExpression, g.expr.orExpression, tok(")")),
          [](Terminal&& k, Terminal&& l, Ptr<ast::IdExpression>&& id, ast::ExprPtr&& e, Terminal&& rp) {
            return make<ast::IntervalType>(std::move(k), std::move(l), std::move(id), std::move(e),
                                           std::move(rp));
          });
  r.intervalChoice = map(r.interval, [](Ptr<ast::IntervalType>&& i) -> Ptr<ast::IntervalOrPeriodChoice> {
    return make<ast::IntervalChoice>(std::move(i));
  });
  r.periodChoice = map(
      seq(kw("period"), tok("("), g.expr.orExpression, tok(")")),
      [](Terminal&& k, Terminal&& l, ast::ExprPtr&& e, Terminal&& rp) -> Ptr<ast::IntervalOrPeriodChoice> {
        return make<ast::PeriodChoice>(std::move(k), std::move(l), std::move(e), std::move(rp));
      });
  r.intPerChoice = alt(r.intervalChoice.p(), r.periodChoice.p());
}

}  // namespace orvalin::parser::readData
