// The insert statement and its optional block of argument redefinitions.
#include <utility>

#include "core/cutil/Text.h"
#include "core/parsing/grammar/BlockLabels.h"
#include "core/parsing/grammar/StatementRules.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin::parser::insert {

using namespace peg;
using ast::make;

// Builds the insert statement: a head with the file name and an optional id, then an optional
// block of redefinitions. Each statement read is returned and also recorded in the parse's
// accumulators.
void define(const Grammar& g, Rules& r) {
  r.filename4insert = ws::terminal(lx::filename4insert());
  r.preamble = map(seq(kw("insert"), cut(), opaque(r.filename4insert, "<:filename4insert"), cut(),
                       opt(g.idGetsString("id"))),
                   [](Terminal&& k, Terminal&& file, std::optional<Ptr<ast::IdGetsString>>&& id) {
                     return Head{std::move(k), std::move(file), std::move(id)};
                   });
  defineBlock(g, r.blockParser);
  // The block is named after the file name with its quotes removed, read from the head before the
  // callback moves the head's parts away.
  r.apply = blockLabels::withBlockName(
      r.preamble.p(), r.blockParser.optBlock.p(),
      [](const Head& h) { return cutil::unquote(std::get<1>(h).lexeme()); },
      [](Head&& h, std::optional<Ptr<ast::InsertBlock>>&& block, Ctx& c) {
        auto& [k, file, id] = h;
        // The deque and the tree share this node; inserts A then B leave the deque as B, A.
        auto node = make<ast::InsertType>(std::move(k), std::move(file), std::move(id), std::move(block));
        // Newest first; only statements that parsed whole are recorded.
        accumulators(c).insertTypes.push_front(node);
        return node;
      });
}

}  // namespace orvalin::parser::insert
