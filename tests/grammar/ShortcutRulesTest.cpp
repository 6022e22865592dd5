// Every quiet-run shortcut of the grammar reads from the rules what it may
// skip: the bytes each item it guards can begin with, the keyword that
// selects each alternative of a keyword choice, the rule levels they may
// nest first. Checked against the rules themselves run as composed: over a
// text whose first byte nothing begins with, a rule fails right there and its
// trace lists every terminal it tried there; the bytes those can begin with
// are the bytes the rule can begin with. A new keyword or token in the
// grammar needs no edit here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/parsing/grammar/Parser.h"
#include "core/parsing/lexer/Ws.h"
#include "core/parsing/peg/Shortcuts.h"

namespace orvalin {
namespace {

peg::ParseOptions composedRun(const std::shared_ptr<parser::Accumulators>& acc) {
  peg::ParseOptions opts;
  opts.maxDepth = parser::kMaxNesting;
  opts.shortcuts = false;
  opts.user = peg::UserCtx::of(acc.get());
  opts.userHome = acc;
  return opts;
}

bool isTrivia(unsigned b) {
  const char ch = static_cast<char>(b);
  return ws::skipTrivia(std::string_view(&ch, 1), 0) > 0;
}

TEST(ShortcutRules, EachShortcutSkipsExactlyWhereItsRuleCannotBegin) {
  parser::grammar();
  const auto all = peg::shortcuts();
  ASSERT_FALSE(all.empty());
  for (const peg::detail::ShortcutBase* s : all) {
    for (const peg::ShortcutPart& part : s->parts()) {
      SCOPED_TRACE(part.rule);
      auto acc = std::make_shared<parser::Accumulators>();
      const std::optional<peg::Failure> f = part.probe("\x01", composedRun(acc));
      if (!f || f->index() != 0) {
        // It gets past its start whatever stands there: nothing to skip.
        for (unsigned b = 0; b < 256; ++b) {
          EXPECT_FALSE(part.first.failsAtStartOn(b)) << "byte " << b;
        }
        continue;
      }
      const peg::TracedFailure t = f->trace();
      // The text between tokens is looked past before the byte is read.
      for (unsigned b = 0; b < 256; ++b)
        if (!isTrivia(b)) {
          EXPECT_EQ(!part.first.failsAtStartOn(b), t.expectedBytes[b]) << "byte " << b;
        }
      EXPECT_LE(t.deepest, part.first.levels);
    }
  }
}

TEST(ShortcutRules, EachKeywordSelectsTheAlternativeItBegins) {
  parser::grammar();
  for (const peg::detail::ShortcutBase* s : peg::shortcuts()) {
    for (const peg::ShortcutPart& part : s->parts()) {
      if (part.word.empty()) continue;
      SCOPED_TRACE(part.rule + " at \"" + part.word + "\"");
      auto acc = std::make_shared<parser::Accumulators>();
      // The alternative gets past its keyword...
      const std::optional<peg::Failure> at = part.probe(part.word + "\x01", composedRun(acc));
      EXPECT_TRUE(!at || at->index() > 0);
      // ...and not past a longer word that begins with it.
      const std::optional<peg::Failure> longer = part.probe(part.word + "x\x01", composedRun(acc));
      ASSERT_TRUE(longer.has_value());
      EXPECT_LE(longer->index(), static_cast<int32_t>(part.word.size()));
    }
  }
}

}  // namespace
}  // namespace orvalin
