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

// Builds the rules for the smallest operands (keywords, strings, numbers with units, custom URIs)
// and for names, then joins some of them into the restricted value rule. Numbers and names each
// have two readings: a composed rule, and a hand-written function that quietOr runs in its place
// when it can. Both must accept the same text, record the same units and prefixes in the
// accumulators and leave the same commit state, so a change to one reading has to be made in the
// other.
void defineLiterals(Rules& r, const parser::Grammar& g) {
  using parser::guarded;
  using parser::kw;
  using parser::tok;

  // ---- literal operands ----------------------------------------------------
  auto boolLit = [](Terminal&& t) { return make<ast::BoolLiteralExpression>(std::move(t)); };
  r.boolLiteralExpression = map(alt(kw("true"), kw("false")), boolLit);
  // "called" shares the node type of "true" and "false"; the token's text tells them apart.
  r.calledLiteralExpression = map(kw("called"), boolLit);
  r.stringLiteralExpression =
      map(g.quotedId, [](Terminal&& t) { return make<ast::StringLiteralExpression>(std::move(t)); });
  // The composed and the quiet reading share these two token parsers, so a value is recognised the
  // same way in both.
  const P<Terminal> number = ws::terminal(lx::number());
  const P<Terminal> dollarId = ws::terminal(lx::dollarId());
  const auto makeNumber = [](Terminal&& value, Terminal&& unit) {
    return make<ast::NumberExpression>(std::move(value), std::move(unit));
  };
  // The quiet run reads the unit token itself: what `unit` does, without
  // its rule levels.
  const P<Terminal> unitName = ws::terminal(lx::unitName());
  r.numberExpression =
      quietOr(map(seq(alt(number, dollarId), cut(), g.unit), makeNumber),
              [number, dollarId, unitName, makeNumber](Ctx& c, Ptr<ast::NumberExpression>* out) {
                const size_t start = c.pos;
                // Names beginning with "n" come here first: most fail at once.
                const size_t at = ws::skipTrivia(c, start);
                // Setting bit 0x20 folds letter case. "name" is rejected at its third letter,
                // while "nano" passes and is left to the number token to judge. The size test
                // comes first so that the later letters are not read past the end of the input.
                if (at < c.size && (c.data[at] | 0x20) == 'n' &&
                    (c.size - at < 3 || (c.data[at + 1] | 0x20) != 'a' || (c.data[at + 2] | 0x20) != 'n'))
                  return false;
                Terminal value;
                if (!number.node()->run(c, &value)) {
                  // A failed attempt may have moved the position, so it is put back before the "$"
                  // form is tried from the same place.
                  c.pos = start;
                  if (!dollarId.node()->run(c, &value)) {
                    c.pos = start;
                    return false;
                  }
                }
                // Stands for cut() in the composed rule: once a value is read, a missing unit is a
                // committed failure.
                c.cut = true;
                const size_t unitAt = c.pos;
                Terminal unit;
                if (!unitName.node()->run(c, &unit)) {
                  c.pos = unitAt;  // `unit` is opaque: it fails where it begins
                  return false;
                }
                parser::accumulators(c).useUnit(unit.lexeme());  // what `unit` records
                // A null `out` means the caller wants no node; the unit is recorded above in
                // either case.
                if (out != nullptr) *out = makeNumber(std::move(value), std::move(unit));
                return true;
              });
  // elapsed_ is a plain P and not a Rule, so it has to be set before this line uses it.
  r.elapsedNoArgExpression =
      map(r.elapsed_, [](Terminal&& t) { return make<ast::ElapsedNoArgExpression>(std::move(t)); });
  r.customUriExpression = map(seq(kw("customUri"), cut(), g.quotedId), [](Terminal&& q, Terminal&& id) {
    return make<ast::CustomUriExpression>(std::move(q), std::move(id));
  });

  // ---- names -----------------------------------------------------------------
  r.colonPrefixed = map(seq(g.identifier, tok(":")), [](Terminal&& p, Terminal&& colon) {
    return make<ast::ColonPrefixed>(std::move(p), std::move(colon));
  });
  // Both readings end here, after the whole name has matched, so a name that fails at its index
  // records no prefix. The prefix is read before `ps` is moved into the node.
  const auto makeId = [](std::optional<Ptr<ast::ColonPrefixed>>&& ps, Terminal&& gid,
                         std::optional<Ptr<ast::ArrayAccessType>>&& aa, Ctx& c) {
    if (ps) parser::accumulators(c).usePrefix((*ps)->prefix);
    return make<ast::IdExpression>(std::move(ps), std::move(gid), std::move(aa));
  };
  const P<Terminal> colon = tok(":");
  const P<std::optional<Ptr<ast::ArrayAccessType>>> access = opt(guarded(g.arrayAccess));
  // Most names carry no prefix: look for the ":" before reading the name twice.
  // The quiet run reads the first name once, whether a ":" follows or not.
  r.idExpression =
      quietOr(map(seq(opt(guarded(r.colonPrefixed)), g.identifier, access), makeId),
              [identifier = g.identifier, colon, access, makeId](Ctx& c, Ptr<ast::IdExpression>* out) {
                // The ":" and the "[" are tried only where they stand.
                const auto nextIs = [&c](char ch) {
                  // Only peeks: c.pos stays put, and the token run afterwards reads the skipped
                  // trivia itself.
                  const size_t q = ws::skipTrivia(c, c.pos);
                  return q < c.size && c.data[q] == ch;
                };
                Terminal first;
                if (!identifier.node()->run(c, &first)) return false;
                std::optional<Ptr<ast::ColonPrefixed>> ps;
                Terminal gid;
                Terminal sep;
                // In "a:b" the first name becomes the prefix and "b" is read as the identifier. In
                // "a" alone no ":" follows, and the first name is the identifier.
                if (nextIs(':') && colon.node()->run(c, &sep)) {
                  ps = make<ast::ColonPrefixed>(std::move(first), std::move(sep));
                  if (!identifier.node()->run(c, &gid)) return false;
                } else {
                  gid = std::move(first);
                }
                std::optional<Ptr<ast::ArrayAccessType>> aa;
                if (nextIs('[') && !access.node()->run(c, &aa)) return false;
                Ptr<ast::IdExpression> id = makeId(std::move(ps), std::move(gid), std::move(aa), c);
                if (out != nullptr) *out = id;
                return true;
              });
  // Strings, "called" and array literals are not offered, so none of them can be an argument
  // default or an array element.
  r.defineArgExpression =
      parser::guardedChoice<ExprPtr>({asExpr(r.boolLiteralExpression), asExpr(r.numberExpression),
                                      asExpr(r.customUriExpression), asExpr(r.idExpression)});
}

}  // namespace orvalin::exprParser::detail
