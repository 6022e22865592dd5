// The behavior statement and its block: run group, ending clause, "set"
// settings, "outputArg" bindings and plain settings.
#include <utility>

#include "core/cutil/Text.h"
#include "core/parsing/grammar/BlockLabels.h"
#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::behavior {

using namespace peg;
using ast::make;

void define(const Grammar& g, Rules& r) {
  r.preamble = map(seq(kw("behavior"), cut(), g.behaviorId, cut(), opt(g.idGetsString("id"))),
                   [](Terminal&& k, Terminal&& gid, std::optional<Ptr<ast::IdGetsString>>&& id) {
                     return Head{std::move(k), std::move(gid), std::move(id)};
                   });
  defineBlock(g, r.blockParser);
  r.apply = blockLabels::withBlockName(
      r.preamble.p(), r.blockParser.withBlock.p(),
      [](const Head& h) { return cutil::unquote(std::get<1>(h).lexeme()); },
      [](Head&& h, Ptr<ast::BehaviorBlock>&& block, Ctx& c) {
        auto& [k, gid, id] = h;
        auto node = make<ast::Behavior>(std::move(k), std::move(gid), std::move(id), std::move(block));
        // Only a statement that parsed whole counts as invoked.
        accumulators(c).invokedBehaviorIds.insert(node->id);
        return node;
      });
}

}  // namespace orvalin::parser::behavior
