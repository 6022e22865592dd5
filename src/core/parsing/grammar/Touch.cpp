// The touch statement: one identifier expression after the run group, or a
// braced block of them.
#include <utility>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::touch {

using namespace peg;
using ast::make;

void define(const Grammar& g, Rules& r) {
  // No commit point: when no identifier follows the run group, the block form
  // is tried at the same place.
  r.oneTouch = map(g.expr.idExpression, [](Ptr<ast::IdExpression>&& id) {
    Body b;
    b.items.push_back(std::move(id));
    return b;
  });
  r.blockTouch = map(seq(tok("{"), cut(), rep1(g.expr.idExpression), tok("}")),
                     [](Terminal&& open, std::vector<Ptr<ast::IdExpression>>&& items, Terminal&& close) {
                       return Body{std::move(open), std::move(items), std::move(close)};
                     });
  r.apply = map(
      seq(kw("touch"), opt(g.idGetsString("id")), cut(), g.runInGroupNoKeyword, cut(),
          alt(r.oneTouch.p(), r.blockTouch.p())),
      [](Terminal&& k, std::optional<Ptr<ast::IdGetsString>>&& id, Ptr<ast::RunInGroup>&& run, Body&& body) {
        return make<ast::TouchType>(std::move(k), std::move(id), std::move(run), std::move(body.openBlock),
                                    std::move(body.items), std::move(body.closeBlock));
      });
}

}  // namespace orvalin::parser::touch
