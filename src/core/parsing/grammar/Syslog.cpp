// The syslog statement: an optional severity, an optional service clause and
// a message of fragments joined by "+".
#include <cctype>
#include <utility>

#include "core/parsing/grammar/StatementRules.h"
#include "core/parsing/lexer/Lx.h"

namespace orvalin::parser::syslog {

using namespace peg;
using ast::make;

namespace {

// Identifiers are ASCII, so ASCII lower-casing is the fixed English rule.
bool isSeverity(const Terminal& t) {
  std::string lower(t.lexeme());
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ast::contains(ast::syslogSeverities(), lower);
}

}  // namespace

void define(const Grammar& g, Rules& r) {
  r.severityName = filter(g.identifier, isSeverity);
  // The look-ahead tests the character after the token's trailing text: a
  // severity alone on its line is refused when the next line starts with a
  // name.
  r.severityWord =
      map(seq(r.severityName, notAhead(lx::idChar())), [](Terminal&& t) { return std::move(t); });
  r.severity = opaque(r.severityWord, "<:severity");

  r.stringF = map(g.quotedId, [](Terminal&& s) -> Ptr<ast::SyslogFragment> {
    return make<ast::SyslogFragmentString>(std::move(s));
  });
  // Once the operand has matched, its unit annotation is required.
  r.idF = map(seq(g.qidOrIdExpression, cut(), g.withUnits),
              [](Ptr<ast::QidOrIdExpression>&& q, Ptr<ast::WithUnits>&& units) -> Ptr<ast::SyslogFragment> {
                return make<ast::SyslogFragmentIdExpression>(std::move(q), std::move(units));
              });
  r.fragment = alt(r.stringF.p(), r.idF.p());
  r.moreFrags = rep(map(seq(tok("+"), r.fragment), [](Terminal&& plus, Ptr<ast::SyslogFragment>&& f) {
    return ast::SyslogFragPair{std::move(plus), std::move(f)};
  }));
  r.apply = map(seq(kw("syslog"), cut(), opt(r.severity), opt(g.service), r.fragment, r.moreFrags),
                [](Terminal&& k, ast::OptTerminal&& severity, std::optional<Ptr<ast::Service>>&& service,
                   Ptr<ast::SyslogFragment>&& first, std::vector<ast::SyslogFragPair>&& more) {
                  return make<ast::SyslogType>(std::move(k), std::move(severity), std::move(service),
                                               std::move(first), std::move(more));
                });
}

}  // namespace orvalin::parser::syslog
