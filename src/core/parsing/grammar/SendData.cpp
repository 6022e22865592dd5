// The sendData statement: a required service clause, an optional destination
// and a parenthesised list of data items.
#include <utility>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::sendData {

using namespace peg;
using ast::make;

void define(const Grammar& g, Rules& r) {
  // No commit point: a malformed destination is absent and "(" is required
  // at its first word.
  r.destination =
      map(seq(kw("destination"), tok("="), g.quotedId), [](Terminal&& k, Terminal&& gets, Terminal&& dest) {
        return make<ast::SendDataDestination>(std::move(k), std::move(gets), std::move(dest));
      });
  r.argument = map(seq(g.expr.idExpression, opt(g.withUnits)),
                   [](Ptr<ast::IdExpression>&& id, std::optional<Ptr<ast::WithUnits>>&& units) {
                     return make<ast::SendDataArgument>(std::move(id), std::move(units));
                   });
  P<ast::SendDataArgPair> more =
      map(seq(tok(","), r.argument), [](Terminal&& comma, Ptr<ast::SendDataArgument>&& a) {
        return ast::SendDataArgPair{std::move(comma), std::move(a)};
      });
  r.apply = map(
      seq(kw("sendData"), cut(), g.service, opt(r.destination), tok("("), r.argument, rep(more), tok(")")),
      [](Terminal&& k, Ptr<ast::Service>&& service, std::optional<Ptr<ast::SendDataDestination>>&& dest,
         Terminal&& l, Ptr<ast::SendDataArgument>&& first, std::vector<ast::SendDataArgPair>&& rest,
         Terminal&& rp) {
        return make<ast::SendDataType>(std::move(k), std::move(service), std::move(dest), std::move(l),
                                       std::move(first), std::move(rest), std::move(rp));
      });
}

}  // namespace orvalin::parser::sendData
