// The call statement: "call", the refId and id clauses in either order, an
// optional priority clause and an optional description.
#include <utility>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::call {

using namespace peg;
using ast::make;

void define(const Grammar& g, Rules& r) {
  using OptClause = std::optional<Ptr<ast::IdGetsString>>;
  r.refId_idOpt = map(seq(g.idGetsString("refId"), opt(g.idGetsString("id"))),
                      [](Ptr<ast::IdGetsString>&& refId, OptClause&& id) {
                        return Clauses{std::move(refId), std::move(id)};
                      });
  // Reached only when "refId" does not follow "call"; yields the same pair.
  r.idOpt_refId = map(seq(opt(g.idGetsString("id")), g.idGetsString("refId")),
                      [](OptClause&& id, Ptr<ast::IdGetsString>&& refId) {
                        return Clauses{std::move(refId), std::move(id)};
                      });
  r.priority = map(seq(kw("priorityHere"), cut(), tok("="), cut(), alt(kw("true"), kw("false"))),
                   [](Terminal&& k, Terminal&& gets, Terminal&& value) {
                     return make<ast::CallPriority>(std::move(k), std::move(gets), std::move(value));
                   });
  r.apply = map(
      seq(kw("call"), cut(), alt(r.refId_idOpt.p(), r.idOpt_refId.p()), opt(r.priority), opt(g.description)),
      [](Terminal&& k, Clauses&& clauses, std::optional<Ptr<ast::CallPriority>>&& priority,
         ast::OptTerminal&& desc) {
        return make<ast::CallType>(std::move(k), std::move(clauses.first), std::move(clauses.second),
                                   std::move(priority), std::move(desc));
      });
}

}  // namespace orvalin::parser::call
