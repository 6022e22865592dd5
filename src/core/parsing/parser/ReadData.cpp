// The readData statement with its while, interval and period clauses, and
// its neighbour the readDatum statement.
#include <utility>

#include "core/parsing/parser/StatementRules.h"

namespace orvalin::parser::readData {

using namespace peg;
using ast::make;

// Fills in the rules for two sibling statements, one reading a list of items and one reading a
// single item. The clause rules come first and are joined in r.apply, whose action moves the
// matched parts into one node. Shared pieces such as descriptions and expressions come from g,
// which is not changed here. The statement choice picks an alternative by its first word, so both
// statements must keep the commit right after their keyword.
void define(const Grammar& g, Rules& r) {
  using OptClause = std::optional<Ptr<ast::IdGetsString>>;

  // Commits after its keyword: a broken while clause is never taken as absent.
  r.while_ = map(seq(kw("while"), cut(), tok("("), opt(g.description), g.expr.orExpression,
                     tok(")")),
                 [](Terminal&& k, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond,
                    Terminal&& rp) {
                   // The node takes a list of keywords, here just one. push_back moves the token
                   // in, whereas a braced initializer list would copy it.
                   std::vector<Terminal> kws;
                   kws.push_back(std::move(k));
                   return make<ast::DescValueClauseType>(std::move(kws), std::move(l),
                                                         std::move(desc), std::move(cond),
                                                         std::move(rp));
                 });
  // The timing clauses have no commit point of their own; only one passed
  // inside their expressions makes their failure final.
  r.interval = map(seq(kw("interval"), tok("("), g.expr.idExpression, g.expr.orExpression, tok(")")),
                   [](Terminal&& k, Terminal&& l, Ptr<ast::IdExpression>&& id, ast::ExprPtr&& e,
                      Terminal&& rp) {
                     return make<ast::IntervalType>(std::move(k), std::move(l), std::move(id),
                                                    std::move(e), std::move(rp));
                   });
  // The action names the base pointer as its return type so that this rule and r.periodChoice
  // yield the same type for the alternation below.
  r.intervalChoice = map(r.interval, [](Ptr<ast::IntervalType>&& i) -> Ptr<ast::IntervalOrPeriodChoice> {
    return make<ast::IntervalChoice>(std::move(i));
  });
  r.periodChoice = map(seq(kw("period"), tok("("), g.expr.orExpression, tok(")")),
                       [](Terminal&& k, Terminal&& l, ast::ExprPtr&& e,
                          Terminal&& rp) -> Ptr<ast::IntervalOrPeriodChoice> {
                         return make<ast::PeriodChoice>(std::move(k), std::move(l), std::move(e),
                                                        std::move(rp));
                       });
  // If interval fails uncommitted, period is tried from the same start. If that fails too, the opt
  // in r.apply takes the clause as absent and goes on to the id expressions.
  r.intPerChoice = alt(r.intervalChoice.p(), r.periodChoice.p());

  // The clause order is fixed, and at least one id expression must follow the optional clauses. id
  // and strategy share the type OptClause, so exchanging the two parameters would compile and mix
  // them up.
  r.apply = map(seq(kw("readData"), cut(), opt(g.idGetsString("id")),
                    opt(g.idGetsString("strategy", "<:strategyName")), tok("{"), opt(g.description),
                    opt(r.while_), opt(g.endRunGroup), opt(r.intPerChoice),
                    rep1(g.expr.idExpression), tok("}")),
                [](Terminal&& k, OptClause&& id, OptClause&& strategy, Terminal&& open,
                   ast::OptTerminal&& desc, std::optional<Ptr<ast::DescValueClauseType>>&& whileClause,
                   std::optional<Ptr<ast::EndRunGroup>>&& ending,
                   std::optional<Ptr<ast::IntervalOrPeriodChoice>>&& timing,
                   std::vector<Ptr<ast::IdExpression>>&& ids, Terminal&& close) {
                  return make<ast::ReadDataType>(std::move(k), std::move(id), std::move(strategy),
                                                 std::move(open), std::move(desc),
                                                 std::move(whileClause), std::move(ending),
                                                 std::move(timing), std::move(ids),
                                                 std::move(close));
                });

  // The keyword test keeps the two statements apart: "readData" is not
  // matched at the start of "readDatum" since an identifier character follows.
  r.readDatum = map(seq(kw("readDatum"), cut(), opt(g.idGetsString("id")), opt(g.repeatGetsChoice),
                        tok("{"), opt(g.description), opt(g.endRunGroup), g.expr.idExpression,
                        tok("}")),
                    [](Terminal&& k, OptClause&& id,
                       std::optional<Ptr<ast::RepeatGetsChoice>>&& repeat, Terminal&& open,
                       ast::OptTerminal&& desc, std::optional<Ptr<ast::EndRunGroup>>&& ending,
                       Ptr<ast::IdExpression>&& item, Terminal&& close) {
                      // Exactly one id expression is read, so item is a single node and a second
                      // one before the closing brace makes the statement fail.
                      return make<ast::ReadDatumType>(std::move(k), std::move(id), std::move(repeat),
                                                      std::move(open), std::move(desc),
                                                      std::move(ending), std::move(item),
                                                      std::move(close));
                    });
}

}  // namespace orvalin::parser::readData
