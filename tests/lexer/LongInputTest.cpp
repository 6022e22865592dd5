// Inputs far longer than any real source: they must be read whole, by loops,
// without deep recursion (the sanitizer build has the smaller stack budget).
#include <string>

#include "LexSupport.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin::lextest {
namespace {

constexpr size_t kBig = 4u << 20;  // 4 MiB

TEST(LongInputs, HugeCommentBeforeAToken) {
  // A comment of 4 MiB with a character outside the BMP every 64 bytes.
  std::string comment = "#";
  while (comment.size() < kBig) comment += std::string(60, 'c') + "\xF0\x9F\x90\x9F";
  const int32_t units = core::utf16Length(comment);
  auto r = peg::parse(comment + "\nfoo", ws::terminal(lx::identifier()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().preWs().size(), comment.size() + 1);
  EXPECT_EQ(r.value().index(), units + 1);
  EXPECT_EQ(r.value().lexeme(), "foo");
}

TEST(LongInputs, ManyBlankAndCommentLines) {
  std::string blank(10000, '\n');
  auto r = peg::parse(blank + "x", ws::terminal(lx::identifier()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().index(), 10000);

  // Every comment line is one piece of the text before the token.
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "  # line\n\n";
  auto s = peg::parse(lines + "x", ws::terminal(lx::identifier()));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.value().preWs(), lines);
}

TEST(LongInputs, HugeStrings) {
  std::string body;
  while (body.size() < kBig) body += "depth # 12 m\\t";
  auto q = peg::parse("\"" + body + "\"", lx::quotedId());
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q.value().size(), body.size() - body.size() / 14 + 2);  // one unit per escape

  std::string lines;
  while (lines.size() < kBig) lines += "a line of text, it's ''quoted'' \\''' here\n";
  const std::string ls = "'''" + lines + "'''";
  auto l = peg::parse(ls + " x", lx::longString());
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l.value(), ls);

  // Unterminated: it fails where it began, after reading to the end once.
  auto u = peg::parse("'''" + lines, lx::longString());
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.failure().index(), 0);
}

TEST(LongInputs, LongNamesAndDigitRuns) {
  const std::string name(kBig, 'a');
  auto n = peg::parse(name + " ", lx::identifier());
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value().size(), name.size());
  const std::string nines(kBig, '9');
  auto d = peg::parse(nines + ".5", lx::number());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.value().size(), nines.size() + 2);
}

}  // namespace
}  // namespace orvalin::lextest
