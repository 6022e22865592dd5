// Run groups: in parallel, in progression, in sequence (with repeat), when, while.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/grammar/GrammarParts.h"

namespace orvalin::parser {

using namespace peg;
using ast::make;
using parts::widen;

namespace {

/// The parts of a run mode after "in".
struct InMode {
  int which = 0;  // 0 parallel, 1 progression, 2 sequence
  Terminal word;
  std::optional<Ptr<ast::RepeatGetsChoice>> repeat;
};

/// The choice record of "in" and its mode.
Ptr<ast::RunInGroupChoice> inChoice(Terminal&& in, InMode&& m) {
  switch (m.which) {
    case 0:
      return make<ast::RunInParallel>(std::move(in), std::move(m.word));
    case 1:
      return make<ast::RunInProgression>(std::move(in), std::move(m.word));
    default:
      return make<ast::RunInSequence>(std::move(in), std::move(m.word), std::move(m.repeat));
  }
}

}  // namespace

void Grammar::defineRunGroups() {
  const P<ast::OptTerminal> optDescription = optionalDescription();

  runInGroupWithKeyword =
      map(seq(kw("run"), cut(), runInGroupChoice), [](Terminal&& k, Ptr<ast::RunInGroupChoice>&& choice) {
        return make<ast::RunInGroup>(std::move(k), std::move(choice));
      });
  runInGroupNoKeyword = map(runInGroupChoice, [](Ptr<ast::RunInGroupChoice>&& choice) {
    return make<ast::RunInGroup>(std::nullopt, std::move(choice));
  });
  runInGroupChoice = keywordChoice<Ptr<ast::RunInGroupChoice>>(
      {runInInChoice.p(), widen<ast::RunInGroupChoice>(runInWhen), widen<ast::RunInGroupChoice>(runInWhile)});
  auto mode = [](int which) {
    return [which](Terminal&& word) { return InMode{which, std::move(word), std::nullopt}; };
  };
  P<InMode> inMode = keywordChoice<InMode>(
      {map(seq(kw("parallel"), cut()), mode(0)), map(seq(kw("progression"), cut()), mode(1)),
       map(seq(kw("sequence"), cut(), opt(guarded(repeatGetsChoice))),
           [](Terminal&& word, std::optional<Ptr<ast::RepeatGetsChoice>>&& repeat) {
             return InMode{2, std::move(word), std::move(repeat)};
           })});
  runInInChoice = map(seq(kw("in"), cut(), inMode), inChoice);
  repeatGetsChoice = map(seq(kw("repeat"), tok("="), repeatChoice), [](Terminal&& k, Terminal&& gets,
                                                                       Ptr<ast::RepeatType>&& value) {
    return make<ast::RepeatGetsChoice>(std::move(k), std::move(gets), std::move(value));
  });
  repeatChoice = alt(id.p(), unsigned_.p());
  id = map(string, [](Terminal&& t) { return make<ast::RepeatType>(std::move(t), std::nullopt); });
  unsigned_ = map(digits, [](Terminal&& t) { return make<ast::RepeatType>(std::nullopt, std::move(t)); });
  runInWhen =
      map(seq(kw("when"), cut(), tok("("), drvc, tok(")")),
          [](Terminal&& k, Terminal&& l, Ptr<ast::DescRepeatableValueClauseType>&& clause, Terminal&& r) {
            return make<ast::RunInWhen>(std::move(k), std::move(l), std::move(clause), std::move(r));
          });
  drvc = map(seq(optDescription, expr.orExpression), [](ast::OptTerminal&& desc, ast::ExprPtr&& cond) {
    return make<ast::DescRepeatableValueClauseType>(std::move(desc), std::move(cond));
  });
  runInWhile =
      map(seq(kw("while"), cut(), tok("("), optDescription, expr.orExpression, tok(")")),
          [](Terminal&& k, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond, Terminal&& r) {
            return make<ast::RunInWhile>(std::move(k), std::move(l), std::move(desc), std::move(cond),
                                         std::move(r));
          });
}

}  // namespace orvalin::parser
