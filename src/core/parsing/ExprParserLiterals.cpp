// The literal operands and the names of the expression grammar.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/ExprParserParts.h"
#include "core/parsing/Lx.h"
#include "core/parsing/Ws.h"

namespace orvalin::exprParser::detail {

using namespace peg;
using ast::make;

// Fills in the rules for literal operands and names, wrapping matched tokens into expression
// nodes. `factorExpression` picks among these rules for general operands, while
// `defineArgExpression` offers a narrower choice for array elements and range values. Reading a
// prefixed name also records its prefix in the accumulators of the running parse.
void defineLiterals(Rules& r, const parser::Grammar& g) {
  using parser::guarded;
  using parser::kw;
  using parser::tok;

  // ---- literal operands ----------------------------------------------------
  auto boolLit = [](Terminal&& t) { return make<ast::BoolLiteralExpression>(std::move(t)); };
  r.boolLiteralExpression = map(alt(kw("true"), kw("false")), boolLit);
  // Makes the same node type as true and false, but stays a rule of its own because
  // `defineArgExpression` admits those two and not this word.
  r.calledLiteralExpression = map(kw("called"), boolLit);
  r.stringLiteralExpression = map(g.quotedId, [](Terminal&& t) {
    return make<ast::StringLiteralExpression>(std::move(t));
  });
  // The commit comes after the value, so a name such as `name`, let in by its "n", can still fall
  // through to `idExpression`. Once a value has matched, a failing unit is final.
  r.numberExpression = map(seq(alt(ws::terminal(lx::number()), ws::terminal(lx::dollarId())),
                               cut(), g.unit),
                           [](Terminal&& value, Terminal&& unit) {
                             return make<ast::NumberExpression>(std::move(value), std::move(unit));
                           });
  // The prefix operator `elapsed` refuses this word through `notAhead`, which leaves it to be read
  // as an operand.
  r.elapsedNoArgExpression = map(r.elapsed_, [](Terminal&& t) {
    return make<ast::ElapsedNoArgExpression>(std::move(t));
  });
  // After the keyword, a missing quoted id is final, so the word is not retried as a plain name.
  r.customUriExpression = map(seq(kw("customUri"), cut(), g.quotedId),
                              [](Terminal&& q, Terminal&& id) {
                                return make<ast::CustomUriExpression>(std::move(q), std::move(id));
                              });

  // ---- names -----------------------------------------------------------------
  r.colonPrefixed = map(seq(g.identifier, tok(":")), [](Terminal&& p, Terminal&& colon) {
    return make<ast::ColonPrefixed>(std::move(p), std::move(colon));
  });
  // Most names carry no prefix: look for the ":" before reading the name twice.
  r.idExpression = map(seq(opt(parser::guardedBy(r.colonPrefixed, parser::detail::mayBeColonPrefix)),
                           g.identifier, opt(guarded(g.arrayAccess, "["))),
                       [](std::optional<Ptr<ast::ColonPrefixed>>&& ps, Terminal&& gid,
                          std::optional<Ptr<ast::ArrayAccessType>>&& aa, Ctx& c) {
                         // The prefix has to be read before `ps` is moved into the node.
                         if (ps) parser::accumulators(c).otherPrefixes.insert((*ps)->prefix);
                         return make<ast::IdExpression>(std::move(ps), std::move(gid),
                                                        std::move(aa));
                       });
  // Names come last, since `true` or `customUri` could otherwise be taken as an identifier.
  r.defineArgExpression = parser::guardedChoice<ExprPtr>({{asExpr(r.boolLiteralExpression), "tf"},
                                                          {asExpr(r.numberExpression), kNumberFirst},
                                                          {asExpr(r.customUriExpression), "c"},
                                                          {asExpr(r.idExpression), parser::kIdentFirst}});
}

}  // namespace orvalin::exprParser::detail
