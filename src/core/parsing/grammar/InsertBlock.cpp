// The optional block of an insert statement: its argument redefinitions.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/grammar/BlockLabels.h"
#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::insert {

using namespace peg;
using ast::make;

// Builds the block that may follow an insert's head: braces around an optional description and any
// number of argument redefinitions. Each redefinition assigns a value to a name, which may carry
// an array index, and can end with its own description.
void defineBlock(const Grammar& g, BlockParser& b) {
  // A left side never has a prefix, so it records nothing.
  b.lhs = map(seq(g.identifier, opt(g.arrayAccess)),
              [](Terminal&& gid, std::optional<Ptr<ast::ArrayAccessType>>&& index) {
                return make<ast::IdExpression>(std::nullopt, std::move(gid), std::move(index));
              });
  // The explicit array form is tried first, and its map converts the result to ExprPtr so that
  // both alternatives agree in type.
  P<ast::ExprPtr> value = alt(map(g.expr.arrayExplicitExpression,
                                  [](Ptr<ast::ArrayExplicitExpression>&& a) -> ast::ExprPtr { return a; }),
                              g.expr.orExpression.p());
  // Every step from the keyword on is committed, so a missing "=" fails the statement instead of
  // ending the repetition before it.
  b.statement = map(seq(kw("redefineArg"), cut(), blockLabels::nameLabelled(b.lhs.p(), "<:lhsInInsert:"),
                        cut(), tok("="), cut(), value, cut(), opt(g.description)),
                    [](Terminal&& k, Ptr<ast::IdExpression>&& lhs, Terminal&& gets, ast::ExprPtr&& v,
                       ast::OptTerminal&& desc) {
                      return make<ast::InsertStatement>(std::move(k), std::move(lhs), std::move(gets),
                                                        std::move(v), std::move(desc));
                    });
  // "{ }" matches too, with no description and an empty statement list.
  b.block = map(seq(tok("{"), cut(), opt(g.description), rep(b.statement), tok("}")),
                [](Terminal&& open, ast::OptTerminal&& desc,
                   std::vector<Ptr<ast::InsertStatement>>&& statements, Terminal&& close) {
                  return make<ast::InsertBlock>(std::move(open), std::move(desc), std::move(statements),
                                                std::move(close));
                });
  // Absent, with nothing consumed, when no "{" follows the head.
  b.optBlock = opt(b.block);
}

}  // namespace orvalin::parser::insert
