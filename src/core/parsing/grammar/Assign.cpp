// The assign statement: one assignment after the run group, or a braced block
// of assignments.
#include <utility>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::assign {

using namespace peg;
using ast::make;

void define(const Grammar& g, Rules& r) {
  // A value is an explicit array literal or, when no such literal begins
  // there, an expression; braced literals of index ranges are no value here.
  P<ast::ExprPtr> value = alt(map(g.expr.arrayExplicitExpression,
                                  [](Ptr<ast::ArrayExplicitExpression>&& a) -> ast::ExprPtr { return a; }),
                              g.expr.orExpression.p());
  // Once a target has matched, "=" and a value are required.
  P<ast::AssignTriple> assignment =
      map(seq(g.qidOrIdExpression, cut(), tok("="), cut(), value),
          [](Ptr<ast::QidOrIdExpression>&& target, Terminal&& gets, ast::ExprPtr&& v) {
            return ast::AssignTriple{std::move(target), std::move(gets), std::move(v)};
          });

  r.oneAssign = map(assignment, [](ast::AssignTriple&& a) {
    Body b;
    b.items.push_back(std::move(a));
    return b;
  });
  // The assignments of a block are parsed in place, not through oneAssign.
  r.blockAssign = map(seq(tok("{"), cut(), rep1(assignment), tok("}")),
                      [](Terminal&& open, std::vector<ast::AssignTriple>&& items, Terminal&& close) {
                        return Body{std::move(open), std::move(items), std::move(close)};
                      });
  r.apply = map(
      seq(kw("assign"), opt(g.idGetsString("id")), cut(), g.runInGroupNoKeyword, cut(),
          alt(r.oneAssign.p(), r.blockAssign.p())),
      [](Terminal&& k, std::optional<Ptr<ast::IdGetsString>>&& id, Ptr<ast::RunInGroup>&& run, Body&& body) {
        return make<ast::AssignType>(std::move(k), std::move(id), std::move(run), std::move(body.openBlock),
                                     std::move(body.items), std::move(body.closeBlock));
      });
}

}  // namespace orvalin::parser::assign
