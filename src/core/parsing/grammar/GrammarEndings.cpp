// The ending clauses (break, timeout) and the preemptive clause.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/grammar/GrammarParts.h"

namespace orvalin::parser {

using namespace peg;
using ast::make;
using parts::widen;

// Builds the rules for how a run group ends, by a break condition or a timeout, and for the
// preemptive clause. The two endings are parsed into their own records, then wrapped as
// EndRunGroup so that one choice can yield either. `statementList` and the token parsers are plain
// parsers rather than named rules, so the constructor must set them before it calls this.
void Grammar::defineEndings() {
  const P<ast::OptTerminal> optDescription = optionalDescription();

  endRunGroup = alt(ergBreak.p(), ergTimeout.p());
  ergBreak = map(break_, [](Ptr<ast::DescValueClauseType>&& b) -> Ptr<ast::EndRunGroup> {
    return make<ast::EndRunGroupBreak>(std::move(b));
  });
  ergTimeout = map(timeout, [](Ptr<ast::TimeoutType>&& t) -> Ptr<ast::EndRunGroup> {
    return make<ast::EndRunGroupTimeout>(std::move(t));
  });
  // The commit after "break" rules out trying the timeout alternative once that keyword is read,
  // so a missing "if" or "(" fails here.
  break_ = map(seq(kw("break"), cut(), kw("if"), cut(), tok("("), cut(), optDescription, cut(),
                   expr.orExpression, cut(), tok(")")),
               [](Terminal&& b, Terminal&& i, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond,
                  Terminal&& r) {
                 // Keywords go in source order: "break", "if" gives two entries, while the
                 // preemptive clause fills the same record with one.
                 std::vector<Terminal> kws;
                 kws.push_back(std::move(b));
                 kws.push_back(std::move(i));
                 return make<ast::DescValueClauseType>(std::move(kws), std::move(l), std::move(desc),
                                                       std::move(cond), std::move(r));
               });
  timeout = map(seq(kw("timeout"), cut(), duration, cut(), opt(guarded(timeoutBlock))),
                [](Terminal&& k, Ptr<ast::DurationType>&& d, std::optional<Ptr<ast::TimeoutBlock>>&& block) {
                  return make<ast::TimeoutType>(std::move(k), std::move(d), std::move(block));
                });
  // The value is kept as an identifier token; nothing here turns it into a number or a time.
  duration = map(seq(kw("duration"), tok("="), opaque(identifier, "<:duration")),
                 [](Terminal&& k, Terminal&& gets, Terminal&& value) {
                   return make<ast::DurationType>(std::move(k), std::move(gets), std::move(value));
                 });
  // The list may be empty, so "{ }" yields a block with no choices.
  timeoutBlock = map(seq(tok("{"), statementList, tok("}")),
                     [](Terminal&& open, std::vector<Ptr<ast::MATypeChoice>>&& choices, Terminal&& close) {
                       return make<ast::TimeoutBlock>(std::move(open), std::move(choices), std::move(close));
                     });
  // Only the keyword commits here; the condition is read as in a break.
  preemptive =
      map(seq(kw("preemptive"), cut(), tok("("), optDescription, expr.orExpression, tok(")")),
          [](Terminal&& k, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond, Terminal&& r) {
            std::vector<Terminal> kws;
            kws.push_back(std::move(k));
            return make<ast::DescValueClauseType>(std::move(kws), std::move(l), std::move(desc),
                                                  std::move(cond), std::move(r));
          });
}

}  // namespace orvalin::parser
