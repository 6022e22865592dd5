// The readDatum statement, the readData statement's neighbour.
#include <optional>
#include <utility>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::readData {

using namespace peg;
using ast::make;

void defineReadDatum(const Grammar& g, Rules& r) {
  using OptClause = std::optional<Ptr<ast::IdGetsString>>;

  // The keyword test keeps the two statements apart: "readData" is not
  // matched at the start of "readDatum" since an identifier character follows.
  r.readDatum =
      map(seq(kw("readDatum"), cut(), opt(g.idGetsString("id")), opt(g.repeatGetsChoice), tok("{"),
              opt(g.description), opt(g.endRunGroup), g.expr.idExpression, tok("}")),
          [](Terminal&& k, OptClause&& id, std::optional<Ptr<ast::RepeatGetsChoice>>&& repeat,
             Terminal&& open, ast::OptTerminal&& desc, std::optional<Ptr<ast::EndRunGroup>>&& ending,
             Ptr<ast::IdExpression>&& item, Terminal&& close) {
            return make<ast::ReadDatumType>(std::move(k), std::move(id), std::move(repeat), std::move(open),
                                            std::move(desc), std::move(ending), std::move(item),
                                            std::move(close));
          });
}

}  // namespace orvalin::parser::readData
