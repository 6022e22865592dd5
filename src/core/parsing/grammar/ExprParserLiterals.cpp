// The literal operands and the names of the expression grammar.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/grammar/ExprParserParts.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin::exprParser::detail {

using namespace peg;
using ast::make;

void defineLiterals(Rules& r, const parser::Grammar& g) {
  using parser::guarded;
  using parser::kw;
  using parser::tok;

  // ---- literal operands ----------------------------------------------------
  auto boolLit = [](Terminal&& t) { return make<ast::BoolLiteralExpression>(std::move(t)); };
  r.boolLiteralExpression = map(alt(kw("true"), kw("false")), boolLit);
  r.calledLiteralExpression = map(kw("called"), boolLit);
  r.stringLiteralExpression =
      map(g.quotedId, [](Terminal&& t) { return make<ast::StringLiteralExpression>(std::move(t)); });
  const P<Terminal> number = ws::terminal(lx::number());
  const P<Terminal> dollarId = ws::terminal(lx::dollarId());
  const auto makeNumber = [](Terminal&& value, Terminal&& unit) {
    return make<ast::NumberExpression>(std::move(value), std::move(unit));
  };
  r.numberExpression = map(seq(alt(number, dollarId), cut(), g.unit), makeNumber);
  r.elapsedNoArgExpression =
      map(r.elapsed_, [](Terminal&& t) { return make<ast::ElapsedNoArgExpression>(std::move(t)); });
  r.customUriExpression = map(seq(kw("customUri"), cut(), g.quotedId), [](Terminal&& q, Terminal&& id) {
    return make<ast::CustomUriExpression>(std::move(q), std::move(id));
  });

  // ---- names -----------------------------------------------------------------
  r.colonPrefixed = map(seq(g.identifier, tok(":")), [](Terminal&& p, Terminal&& colon) {
    return make<ast::ColonPrefixed>(std::move(p), std::move(colon));
  });
  const auto makeId = [](std::optional<Ptr<ast::ColonPrefixed>>&& ps, Terminal&& gid,
                         std::optional<Ptr<ast::ArrayAccessType>>&& aa, Ctx& c) {
    if (ps) parser::accumulators(c).usePrefix((*ps)->prefix);
    return make<ast::IdExpression>(std::move(ps), std::move(gid), std::move(aa));
  };
  r.idExpression = map(seq(opt(guarded(r.colonPrefixed)), g.identifier, opt(guarded(g.arrayAccess))), makeId);
  r.defineArgExpression =
      parser::guardedChoice<ExprPtr>({asExpr(r.boolLiteralExpression), asExpr(r.numberExpression),
                                      asExpr(r.customUriExpression), asExpr(r.idExpression)});
}

}  // namespace orvalin::exprParser::detail
