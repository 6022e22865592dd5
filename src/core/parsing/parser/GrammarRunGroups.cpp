// Run groups: in parallel, in progression, in sequence (with repeat), when, while.
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/parser/GrammarParts.h"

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
struct QuickRunGroupNode final : peg::detail::Node<Ptr<ast::RunInGroup>> {
  P<Ptr<ast::RunInGroup>> composed;
  P<Terminal> runWord = kw("run");
  P<Terminal> inWord = kw("in");
  std::array<P<Terminal>, 3> modeWords{kw("parallel"), kw("progression"), kw("sequence")};

  bool run(Ctx& c, Ptr<ast::RunInGroup>* out) const override {
    if (c.quick(parser::detail::kSkipLevels)) {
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
                std::move(runTok), inChoice(std::move(inTok), InMode{which, std::move(modeTok), std::nullopt}));
          c.cut = true;  // the rules commit after "run"
          return true;
        }
      }
      c.pos = start;
      c.cut = outerCut;
    }
    return composed.node()->run(c, out);
  }

  /// The mode whose keyword may stand at the offset, by its first letters.
  static int modeAt(const Ctx& c) {
    const size_t q = ws::skipTrivia(c, c.pos);
    if (q >= c.size) return -1;
    if (c.data[q] == 's') return 2;
    if (c.data[q] != 'p' || q + 1 >= c.size) return -1;
    return c.data[q + 1] == 'a' ? 0 : 1;
  }
  /// Whether a repeat clause may follow "sequence" (only its keyword begins with "r").
  static bool repeatFollows(int which, const Ctx& c) {
    if (which != 2) return false;
    const size_t q = ws::skipTrivia(c, c.pos);
    return q < c.size && c.data[q] == 'r';
  }

  void describe(std::string& out, int depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
};

}  // namespace

void Grammar::defineRunGroups() {
  const P<ast::OptTerminal> optDescription = optionalDescription();

  auto quick = std::make_shared<QuickRunGroupNode>();
  quick->composed = map(seq(kw("run"), cut(), runInGroupChoice),
                        [](Terminal&& k, Ptr<ast::RunInGroupChoice>&& choice) {
                          return make<ast::RunInGroup>(std::move(k), std::move(choice));
                        });
  runInGroupWithKeyword = P<Ptr<ast::RunInGroup>>(std::move(quick));
  runInGroupNoKeyword = map(runInGroupChoice, [](Ptr<ast::RunInGroupChoice>&& choice) {
    return make<ast::RunInGroup>(std::nullopt, std::move(choice));
  });
  runInGroupChoice = keywordChoice<Ptr<ast::RunInGroupChoice>>(
      {{"in", runInInChoice.p()},
       {"when", widen<ast::RunInGroupChoice>(runInWhen)},
       {"while", widen<ast::RunInGroupChoice>(runInWhile)}});
  auto mode = [](int which) {
    return [which](Terminal&& word) {
      return InMode{which, std::move(word), std::nullopt};
    };
  };
  P<InMode> inMode = keywordChoice<InMode>(
      {{"parallel", map(seq(kw("parallel"), cut()), mode(0))},
       {"progression", map(seq(kw("progression"), cut()), mode(1))},
       {"sequence", map(seq(kw("sequence"), cut(), opt(guarded(repeatGetsChoice, "r"))),
                        [](Terminal&& word, std::optional<Ptr<ast::RepeatGetsChoice>>&& repeat) {
                          return InMode{2, std::move(word), std::move(repeat)};
                        })}});
  runInInChoice = map(seq(kw("in"), cut(), inMode), inChoice);
  repeatGetsChoice = map(seq(kw("repeat"), tok("="), repeatChoice),
                         [](Terminal&& k, Terminal&& gets, Ptr<ast::RepeatType>&& value) {
                           return make<ast::RepeatGetsChoice>(std::move(k), std::move(gets),
                                                              std::move(value));
                         });
  repeatChoice = alt(id.p(), unsigned_.p());
  id = map(string, [](Terminal&& t) { return make<ast::RepeatType>(std::move(t), std::nullopt); });
  unsigned_ =
      map(digits, [](Terminal&& t) { return make<ast::RepeatType>(std::nullopt, std::move(t)); });
  runInWhen = map(seq(kw("when"), cut(), tok("("), drvc, tok(")")),
                  [](Terminal&& k, Terminal&& l, Ptr<ast::DescRepeatableValueClauseType>&& clause,
                     Terminal&& r) {
                    return make<ast::RunInWhen>(std::move(k), std::move(l), std::move(clause),
                                                std::move(r));
                  });
  drvc = map(seq(optDescription, expr.orExpression),
             [](ast::OptTerminal&& desc, ast::ExprPtr&& cond) {
               return make<ast::DescRepeatableValueClauseType>(std::move(desc), std::move(cond));
             });
  runInWhile = map(seq(kw("while"), cut(), tok("("), optDescription, expr.orExpression, tok(")")),
                   [](Terminal&& k, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond,
                      Terminal&& r) {
                     return make<ast::RunInWhile>(std::move(k), std::move(l), std::move(desc),
                                                  std::move(cond), std::move(r));
                   });
}

}  // namespace orvalin::parser
