// The array literals of the expression grammar.
#include <utility>
#include <vector>

#include "core/parsing/grammar/ExprParserParts.h"

namespace orvalin::exprParser::detail {

using namespace peg;
using ast::make;

// Gives bodies to the rules for two literals: a bracketed list of plain values, and a braced list
// that maps index ranges to values. A bracketed list may also be the value of a range entry, so
// these rules refer to one another as well as to the restricted value rule defined with the
// literals. Each repeated part yields a comma paired with its item, and the callbacks split those
// pairs into separate vectors for the node.
void defineArrays(Rules& r, const parser::Grammar& g) {
  using parser::guarded;
  using parser::tok;

  r.arrayExpression =
      alt(map(r.arrayExplicitExpression,
              [](Ptr<ast::ArrayExplicitExpression>&& a) -> Ptr<ast::ArrayExpression> { return a; }),
          map(r.arrayRangesExpression,
              [](Ptr<ast::ArrayRangesExpression>&& a) -> Ptr<ast::ArrayExpression> { return a; }));
  // The commas are kept beside the elements for the text after them.
  const P<std::pair<Terminal, ExprPtr>> moreElement =
      map(seq(tok(","), r.defineArgExpression), [](Terminal&& comma, ExprPtr&& e) {
        return std::pair<Terminal, ExprPtr>{std::move(comma), std::move(e)};
      });
  // At least one element is required, so "[]" does not match. An element cannot be an array
  // literal itself, because the restricted value rule offers none.
  r.arrayExplicitExpression =
      map(seq(tok("["), r.defineArgExpression, rep(guarded(moreElement)), tok("]")),
          [](Terminal&& l, ExprPtr&& first, std::vector<std::pair<Terminal, ExprPtr>>&& more, Terminal&& rb) {
            std::vector<ExprPtr> elements;
            std::vector<Terminal> commas;
            elements.reserve(more.size() + 1);
            // For "[a, b, c]" this gives three elements and two commas, commas[i] standing before
            // elements[i + 1].
            commas.reserve(more.size());
            elements.push_back(std::move(first));
            for (auto& [comma, e] : more) {
              commas.push_back(std::move(comma));
              elements.push_back(std::move(e));
            }
            return make<ast::ArrayExplicitExpression>(std::move(l), std::move(elements), std::move(rb),
                                                      std::move(commas));
          });
  // The trailing comma is a bare literal: it must follow the last entry's own
  // trailing whitespace directly.
  const P<std::pair<Terminal, Ptr<ast::IndexRangeAssignment>>> moreRange =
      map(seq(tok(","), r.indexRangeAssignment), [](Terminal&& comma, Ptr<ast::IndexRangeAssignment>&& ira) {
        return std::pair<Terminal, Ptr<ast::IndexRangeAssignment>>{std::move(comma), std::move(ira)};
      });
  // In "{0..1: a,}" the repetition finds no range after the comma and stops ahead of it, which
  // leaves the comma for this rule. lit() yields no value, so index() takes the offset first.
  const P<Terminal> trailingComma =
      map(seq(peg::index(), lit(",")), [](int32_t at) { return Terminal("", at, ",", ""); });
  r.arrayRangesExpression =
      map(seq(tok("{"), r.indexRangeAssignment, rep(guarded(moreRange)), opt(trailingComma), tok("}")),
          [](Terminal&& open, Ptr<ast::IndexRangeAssignment>&& first,
             std::vector<std::pair<Terminal, Ptr<ast::IndexRangeAssignment>>>&& more,
             ast::OptTerminal&& trailing, Terminal&& close) {
            std::vector<Ptr<ast::IndexRangeAssignment>> iras;
            std::vector<Terminal> commas;
            iras.reserve(more.size() + 1);
            // The extra slot is for a trailing comma. With one there are as many commas as
            // entries; without it there is one fewer.
            commas.reserve(more.size() + 1);
            iras.push_back(std::move(first));
            for (auto& [comma, ira] : more) {
              commas.push_back(std::move(comma));
              iras.push_back(std::move(ira));
            }
            if (trailing) commas.push_back(std::move(*trailing));
            return make<ast::ArrayRangesExpression>(std::move(open), std::move(iras), std::move(close),
                                                    std::move(commas));
          });
  // The lookahead consumes nothing and only selects the list rule where a "[" stands. A braced
  // literal is not accepted as an entry's value.
  r.indexRangeAssignment =
      map(seq(r.indexRange, tok(":"),
              alt(seq(ahead(tok("[")), asExpr(r.arrayExplicitExpression)), r.defineArgExpression.p())),
          [](Ptr<ast::IndexRange>&& range, Terminal&& gets, ExprPtr&& value) {
            return make<ast::IndexRangeAssignment>(std::move(range), std::move(gets), std::move(value));
          });
  // Both bounds stay digit tokens; nothing is converted to a number here.
  r.indexRange = map(seq(g.digits, tok(".."), g.digits), [](Terminal&& lo, Terminal&& dots, Terminal&& hi) {
    return make<ast::IndexRange>(std::move(lo), std::move(dots), std::move(hi));
  });
}

}  // namespace orvalin::exprParser::detail
