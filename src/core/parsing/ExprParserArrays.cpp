// The array literals of the expression grammar.
#include <utility>
#include <vector>

#include "core/parsing/ExprParserParts.h"

namespace orvalin::exprParser::detail {

using namespace peg;
using ast::make;

// Fills in the array literal rules of `r`: a bracketed list of values, a braced list of index
// ranges with a value each, and the choice between the two. Rules are used before they are
// assigned, so a use has to refer to the rule itself and not to its body at that moment. Elements
// come from `defineArgExpression`, which has no array alternative, so a bracketed array cannot
// hold another one.
void defineArrays(Rules& r, const parser::Grammar& g) {
  using parser::guarded;
  using parser::tok;

  r.arrayExpression =
      alt(map(r.arrayExplicitExpression,
              [](Ptr<ast::ArrayExplicitExpression>&& a) -> Ptr<ast::ArrayExpression> { return a; }),
          map(r.arrayRangesExpression,
              [](Ptr<ast::ArrayRangesExpression>&& a) -> Ptr<ast::ArrayExpression> { return a; }));
  r.arrayExplicitExpression =
      map(seq(tok("["), r.defineArgExpression, rep(guarded(seq(drop(tok(",")), r.defineArgExpression), ",")),
              tok("]")),
          [](Terminal&& l, ExprPtr&& first, std::vector<ExprPtr>&& more, Terminal&& rb) {
            // The first element is matched apart from the repetition, so an empty list does not
            // parse. For `[a, b, c]`, `more` holds b and c, and room is made for 3.
            std::vector<ExprPtr> elements;
            elements.reserve(more.size() + 1);
            elements.push_back(std::move(first));
            for (auto& e : more) elements.push_back(std::move(e));
            return make<ast::ArrayExplicitExpression>(std::move(l), std::move(elements),
                                                      std::move(rb));
          });
  // The trailing comma is a bare literal: it must follow the last entry's own
  // trailing whitespace directly.
  r.arrayRangesExpression =
      map(seq(tok("{"), r.indexRangeAssignment, rep(guarded(seq(drop(tok(",")), r.indexRangeAssignment), ",")),
              opt(lit(",")), tok("}")),
          [](Terminal&& open, Ptr<ast::IndexRangeAssignment>&& first,
             std::vector<Ptr<ast::IndexRangeAssignment>>&& more, Terminal&& close) {
            // A trailing comma is not among the arguments, so `{0..1: a,}` gives the same single
            // entry as without it.
            std::vector<Ptr<ast::IndexRangeAssignment>> iras;
            iras.reserve(more.size() + 1);
            iras.push_back(std::move(first));
            for (auto& e : more) iras.push_back(std::move(e));
            return make<ast::ArrayRangesExpression>(std::move(open), std::move(iras),
                                                    std::move(close));
          });
  // The lookahead consumes nothing, so the array rule still reads the "[" itself.
  r.indexRangeAssignment =
      map(seq(r.indexRange, tok(":"),
              alt(seq(ahead(tok("[")), asExpr(r.arrayExplicitExpression)), r.defineArgExpression.p())),
          [](Ptr<ast::IndexRange>&& range, Terminal&& gets, ExprPtr&& value) {
            return make<ast::IndexRangeAssignment>(std::move(range), std::move(gets),
                                                   std::move(value));
          });
  // Both bounds stay tokens; their numeric order is not compared here.
  r.indexRange = map(seq(g.digits, tok(".."), g.digits),
                     [](Terminal&& lo, Terminal&& dots, Terminal&& hi) {
                       return make<ast::IndexRange>(std::move(lo), std::move(dots), std::move(hi));
                     });
}

}  // namespace orvalin::exprParser::detail
