// A lexical pattern is its rule and its scan: the scan must end where the
// rule ends and fail where the rule fails, on every text; `scanned` must
// yield the rule's value in the quiet run, and the rule keeps its names.
#include "core/parsing/peg/Lexical.h"

#include "PegTestUtil.h"

namespace orvalin::peg::testing {
namespace {

namespace lx = lexical;

/// Every text over `alphabet` of at most `maxLen` bytes.
std::vector<std::string> textsOver(std::string_view alphabet, size_t maxLen) {
  std::vector<std::string> out{""};
  for (size_t from = 0; from < out.size(); ++from) {
    if (out[from].size() == maxLen) continue;
    for (char ch : alphabet) out.push_back(out[from] + ch);
  }
  return out;
}

template <class Pattern> void expectScanIsRule(const char* what, const Pattern& p) {
  SCOPED_TRACE(what);
  for (const std::string& text : textsOver(" ab#\n", 5)) {
    SCOPED_TRACE("text \"" + text + "\"");
    const auto r = parse(text, p.rule(), {.shortcuts = false});
    const size_t end = p.scan(text, 0);
    EXPECT_EQ(end != lx::kNoMatch, r.ok());
    if (r.ok() && end != lx::kNoMatch) {
      EXPECT_EQ(static_cast<int32_t>(end), r.index());
    }

    // The quiet run takes the scan where it matches, the rule elsewhere.
    const P<std::string> s = lx::scanned(p);
    const auto quiet = parse(text, s);
    const auto composed = parse(text, s, {.shortcuts = false});
    ASSERT_EQ(quiet.ok(), composed.ok());
    EXPECT_EQ(quiet.index(), composed.index());
    if (quiet.ok()) {
      EXPECT_EQ(quiet.value(), composed.value());
    }
  }
}

TEST(PegLexical, ScansEndAndFailWhereTheirRulesDo) {
  const lx::OneOf space(" ");
  expectScanIsRule("one of a class", lx::OneOf("ab"));
  expectScanIsRule("a run of at least one", lx::run(lx::OneOf("ab"), 1));
  expectScanIsRule("a run of any length", lx::run(space, 0));
  expectScanIsRule("a run of a named item", lx::run(lx::text("ab", lx::OneOf("ab")), 1));
  expectScanIsRule("a literal of two bytes", lx::Lit("ab"));
  expectScanIsRule("the empty literal", lx::Lit(""));
  expectScanIsRule("the end", lx::AtEnd());
  expectScanIsRule("nothing", lx::Nothing());
  expectScanIsRule("a line comment",
                   lx::seq(lx::Lit("#"), lx::UpTo('\n', "body"), lx::alt(lx::Lit("\n"), lx::AtEnd())));
  expectScanIsRule(
      "pieces repeated",
      lx::many(lx::alt(lx::run(space, 1), lx::seq(lx::Lit("#"), lx::UpTo('\n', "body")), lx::Lit("\n"))));
  expectScanIsRule("a repetition whose item may read nothing",
                   lx::many(lx::alt(lx::Lit("a"), lx::Nothing())));
  expectScanIsRule(
      "a choice behind look-aheads",
      lx::alt(lx::checked(lx::text("spaceA", lx::seq(lx::run(space, 0), lx::Lit("a")))),
              lx::checked(lx::text("spaceB", lx::seq(lx::run(space, 0), lx::Lit("b")))), lx::Nothing()));
}

TEST(PegLexical, RulesKeepTheirNamesAndLabels) {
  const auto word = lx::text("word", lx::seq(lx::Lit("#"), lx::run(lx::OneOf("ab"), 1)));
  const auto r = parse("#  ", word.text());
  ASSERT_FALSE(r.ok());
  const TracedFailure t = r.failure().trace();
  EXPECT_EQ(t.terminals, std::vector<std::string>{"[ab]"});
  EXPECT_EQ(t.failure.label(), "[ab]");
  ASSERT_EQ(t.failure.stack().size(), 1u);
  EXPECT_EQ(t.failure.stack()[0], (Frame{"word", 0}));

  const auto body = lx::seq(lx::Lit("#"), lx::UpTo('\n', "comment-body"));
  std::string label;
  bool compound = false;
  int budget = 100;
  body.rule().node()->describe(label, detail::Depth{8, &budget}, compound);
  EXPECT_EQ(label, "\"#\" ~ comment-body");
}

}  // namespace
}  // namespace orvalin::peg::testing
