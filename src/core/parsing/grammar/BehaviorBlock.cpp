// The block of a behavior statement: run group, ending clause, settings.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::behavior {

using namespace peg;
using ast::make;

// Fills in the setting rules and the block rule that the behavior statement runs after its head,
// while the behavior's name is current for labels.
void defineBlock(const Grammar& g, BlockParser& b) {
  defineSettings(g, b);

  // Past "{" the parse is committed. The keyword forms are tried before the plain one; at `x = 1`
  // the plain form fails, the repetition ends before `x`, and "}" is then missing.
  b.block = map(seq(tok("{"), cut(), opt(g.description), g.runInGroupWithKeyword, opt(g.endRunGroup),
                    rep(alt(b.behaviorChoice1.p(), b.behaviorChoice2.p())), tok("}")),
                [](Terminal&& open, ast::OptTerminal&& desc, Ptr<ast::RunInGroup>&& run,
                   std::optional<Ptr<ast::EndRunGroup>>&& ending,
                   std::vector<Ptr<ast::SettingType>>&& settings, Terminal&& close) {
                  return make<ast::BehaviorBlock>(std::move(open), std::move(desc), std::move(run),
                                                  std::move(ending), std::move(settings), std::move(close));
                });
  b.withBlock = b.block.p();
}

}  // namespace orvalin::parser::behavior
