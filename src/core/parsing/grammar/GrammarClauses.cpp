// The clauses shared by many rules: units, services, array access, the
// "keyword = string" clauses, names with or without a custom URI.
#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "core/parsing/grammar/GrammarParts.h"
#include "core/parsing/lexer/Lx.h"

namespace orvalin::parser {

using namespace peg;
using ast::make;
using parts::widen;

namespace {

// Builds the small clauses that larger rules embed, such as units, services and array indexes. A
// service name is first read as an ordinary identifier and then filtered against the known
// services by its lower-case form, so letter case does not matter. The cast to unsigned char is
// needed because tolower is undefined for negative values.
bool isServiceName(const Terminal& t) {
  std::string lower(t.lexeme());
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ast::contains(ast::sendDataServices(), lower);
}

}  // namespace

P<Ptr<ast::IdGetsString>> Grammar::idGetsString(std::string_view keyword,
                                                std::optional<std::string> label) const {
  // With a label, a string that fails to match is reported under that label instead of the quoted
  // string's own name.
  P<Terminal> str = label ? opaque(quotedId, *label) : quotedId;
  return named(
      "idGetsString",
      map(seq(kw(keyword), cut(), tok("="), cut(), str), [](Terminal&& k, Terminal&& gets, Terminal&& s) {
        return make<ast::IdGetsString>(std::move(k), std::move(gets), std::move(s));
      }));
}

void Grammar::defineClauses() {
  // The callback records each unit that is read. The quiet reading of numberExpression bypasses
  // this rule and records the unit itself, so the two must stay alike.
  unit = map(opaque(named("unit", ws::terminal(lx::unitName())), "<:unit"), [](Terminal&& t, Ctx& c) {
    accumulators(c).useUnit(t.lexeme());
    return std::move(t);
  });
  serviceName = opaque(named("serviceName", filter(identifier, isServiceName)), "<:serviceName");
  service = map(seq(kw("service"), cut(), tok("="), cut(), serviceName),
                [](Terminal&& k, Terminal&& gets, Terminal&& name) {
                  return make<ast::Service>(std::move(k), std::move(gets), std::move(name));
                });
  withUnits = map(seq(tok("~"), cut(), unit), [](Terminal&& k, Terminal&& u) {
    return make<ast::WithUnits>(std::move(k), std::move(u));
  });
  arrayAccess =
      map(seq(tok("["), alt(digits, identifier), tok("]")), [](Terminal&& l, Terminal&& index, Terminal&& r) {
        return make<ast::ArrayAccessType>(std::move(l), std::move(index), std::move(r));
      });

  // The custom URI is tried first, so that its keyword is not taken for a plain name.
  qidOrIdExpression = alt(widen<ast::QidOrIdExpression>(expr.customUriExpression),
                          widen<ast::QidOrIdExpression>(expr.idExpression));
}

}  // namespace orvalin::parser
