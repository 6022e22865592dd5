// Run groups: in parallel, in progression, in sequence (with repeat), when, while.
#include <algorithm>
#include <array>
#include <memory>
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

/// "run in parallel", "run in progression" or "run in sequence" without a
/// repeat clause, the run group of nearly every aggregate, read in the quiet
/// run with its three tokens alone instead of through the rule levels of the
/// run-group choice. Any other text (when, while, repeat, a failure) goes
/// back to the start and runs the rules; the tokens read before have no side
/// effects, so that changes nothing but the time.
struct QuickRunGroupNode final : peg::detail::StandInNode<Ptr<ast::RunInGroup>> {
  P<Terminal> runWord = kw("run");
  P<Terminal> inWord = kw("in");
  std::array<P<Terminal>, 3> modeWords{kw("parallel"), kw("progression"), kw("sequence")};
  /// The mode keywords, looked up by the word at an offset.
  peg::detail::KeywordSet modes{lx::isIdCharByte};
  /// The repeat clause that may follow "sequence".
  std::shared_ptr<const peg::detail::GuardNode<Ptr<ast::RepeatGetsChoice>, ws::Trivia>> repeat;

  /// Rule levels the composed rules nest to read these tokens: the mode's
  /// keyword is read inside the rule of the "in" clause.
  int levels = 0;

  QuickRunGroupNode() {
    levels =
        std::max(peg::detail::firstOf(runWord.node()).levels, peg::detail::firstOf(inWord.node()).levels);
    for (const P<Terminal>& m : modeWords) {
      for (const std::string& w : peg::detail::leadingWordsOf(m.node())) modes.add(w);
      levels = std::max(levels, 1 + peg::detail::firstOf(m.node()).levels);
    }
  }

  bool run(Ctx& c, Ptr<ast::RunInGroup>* out) const override {
    if (c.quick(levels)) {
      const size_t start = c.pos;
      const bool outerCut = c.cut;
      Terminal runTok;
      Terminal inTok;
      Terminal modeTok;
      if (runWord.node()->run(c, &runTok) && inWord.node()->run(c, &inTok)) {
        const int which = modeAt(c);
        if (which >= 0 && modeWords[which].node()->run(c, &modeTok) && !repeatFollows(which, c)) {
          if (out != nullptr)
            *out = make<ast::RunInGroup>(
                std::move(runTok),
                inChoice(std::move(inTok), InMode{which, std::move(modeTok), std::nullopt}));
          c.cut = true;  // the rules commit after "run"
          return true;
        }
      }
      c.pos = start;
      c.cut = outerCut;
    }
    return composed.node()->run(c, out);
  }

  /// The mode whose keyword stands at the offset, or -1.
  int modeAt(const Ctx& c) const {
    const size_t i = modes.at(c.input(), ws::skipTrivia(c, c.pos));
    return i < modes.size() ? static_cast<int>(i) : -1;
  }
  /// Whether a repeat clause may follow "sequence".
  bool repeatFollows(int which, const Ctx& c) const { return which == 2 && repeat->mayBeginAt(c); }
};

}  // namespace

void Grammar::defineRunGroups() {
  const P<ast::OptTerminal> optDescription = optionalDescription();

  auto quick = std::make_shared<QuickRunGroupNode>();
  quick->composed =
      map(seq(kw("run"), cut(), runInGroupChoice), [](Terminal&& k, Ptr<ast::RunInGroupChoice>&& choice) {
        return make<ast::RunInGroup>(std::move(k), std::move(choice));
      });
  runInGroupWithKeyword = P<Ptr<ast::RunInGroup>>(quick);
  runInGroupNoKeyword = map(runInGroupChoice, [](Ptr<ast::RunInGroupChoice>&& choice) {
    return make<ast::RunInGroup>(std::nullopt, std::move(choice));
  });
  runInGroupChoice = keywordChoice<Ptr<ast::RunInGroupChoice>>(
      {runInInChoice.p(), widen<ast::RunInGroupChoice>(runInWhen), widen<ast::RunInGroupChoice>(runInWhile)});
  auto mode = [](int which) {
    return [which](Terminal&& word) { return InMode{which, std::move(word), std::nullopt}; };
  };
  quick->repeat = guardNode(repeatGetsChoice.p());
  P<InMode> inMode = keywordChoice<InMode>(
      {map(seq(kw("parallel"), cut()), mode(0)), map(seq(kw("progression"), cut()), mode(1)),
       map(seq(kw("sequence"), cut(), opt(P<Ptr<ast::RepeatGetsChoice>>(quick->repeat))),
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
