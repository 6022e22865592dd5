// Tokens, node ranges and getRegion.
#include <gtest/gtest.h>

#include "AstFixtures.h"

namespace orvalin::ast {
namespace {
using testing::tok;

// The limit is the index plus the lexeme's length in UTF-16 units, not bytes. The accented case is
// five bytes but three units, so 0 + 3 = 3; the fish case is 1 + 2 + 1 units, so 10 + 4 = 14. The
// fish literal is split before "b" because a hex escape takes in every hex digit that follows it,
// and "b" is one.
TEST(Terminal, IndexLimCountsUtf16Units) {
  struct Case {
    const char* name;
    int32_t index;
    std::string lexeme;
    int32_t lim;
  } cases[] = {
      {"ascii", 5, "abc", 8},
      {"empty lexeme", 5, "", 5},
      {"two-byte character counts one", 0, "\xC3\xA9t\xC3\xA9", 3},
      {"character outside the BMP counts two", 10,
       "a\xF0\x9F\x90\x9F"
       "b",
       14},
      // A quoted string with two escapes over 12 source characters: the
      // decoded lexeme has 10 characters, so the token ends at 20.
      {"decoded quoted string", 10, "\"a\"b\\cdef\"", 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tok(c.index, c.lexeme).indexLim(), c.lim) << c.name;
  }
}

// Each unequal case changes one field of the base token, so a comparison that skips a field fails
// on the case named after it. The operator and the virtual equals must give the same answer.
TEST(Terminal, EqualityCoversAllFourFields) {
  const Terminal base("# c\n", 4, "abc", " # d\n");
  struct Case {
    const char* name;
    Terminal other;
    bool equal;
  } cases[] = {
      {"same fields", Terminal("# c\n", 4, "abc", " # d\n"), true},
      {"other index", Terminal("# c\n", 5, "abc", " # d\n"), false},
      {"other lexeme", Terminal("# c\n", 4, "abd", " # d\n"), false},
      {"other preWs", Terminal("", 4, "abc", " # d\n"), false},
      {"postWs without the comment", Terminal("# c\n", 4, "abc", "\n"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base == c.other, c.equal) << c.name;
    EXPECT_EQ(base.equals(c.other), c.equal) << c.name;
    // Equal tokens must hash alike. Unequal ones may collide, so their hashes are not compared.
    if (c.equal) {
      EXPECT_EQ(base.hash(), c.other.hash()) << c.name;
    }
  }
}

// Most tokens keep their three lengths packed; longer texts around a token
// (a long comment block, a long string, a long trailing comment) take the
// other form. Both must read back exactly, also when copied.
TEST(Terminal, TextsOfEveryLengthReadBack) {
  // The three long texts are 9003, 3002 and 604 bytes, each past the packed limit its cases name
  // (8190, 2047 and 255). "All long" combines them, so one token has to keep three oversized texts
  // apart.
  const std::string longComment = "# " + std::string(9000, 'c') + "\n";
  const std::string longString = "\"" + std::string(3000, 's') + "\"";
  const std::string longPost = " # " + std::string(600, 'p') + "\n";
  struct Case {
    const char* name;
    std::string pre;
    std::string lexeme;
    std::string post;
  } cases[] = {
      {"all empty", "", "", ""},
      {"short", "  ", "abc", "\n"},
      {"preWs at the packed limit", std::string(8190, ' '), "a", "\n"},
      {"preWs past the packed limit", std::string(8191, ' '), "a", "\n"},
      {"long comment block before", longComment, "a", ""},
      {"lexeme at the packed limit", "", std::string(2047, 'x'), ""},
      {"long lexeme", " ", longString, "\n"},
      {"postWs at the packed limit", "", "a", std::string(255, ' ')},
      {"long trailing comment", "\n", "a", longPost},
      {"all long", longComment, longString, longPost},
  };
  for (const auto& c : cases) {
    const Terminal t(c.pre, 7, c.lexeme, c.post);
    const Terminal copy = t;
    // The source is read again after the copy was made, so a copy that damages its source is
    // caught as well as one that is itself wrong.
    for (const Terminal* x : {&t, &copy}) {
      EXPECT_EQ(x->preWs(), c.pre) << c.name;
      EXPECT_EQ(x->lexeme(), c.lexeme) << c.name;
      EXPECT_EQ(x->postWs(), c.post) << c.name;
      EXPECT_EQ(x->index(), 7) << c.name;
    }
    // The right-hand token is built separately from the same texts, so equality has to follow from
    // their contents, in the long form too.
    EXPECT_TRUE(t == Terminal(c.pre, 7, c.lexeme, c.post)) << c.name;
  }
}

TEST(Terminal, TextFormAndFields) {
  const Terminal t(" ", 5, "abc", "\n");
  EXPECT_EQ(t.toString(), "Terminal( ,5,abc,\n)");
  EXPECT_EQ(t.kindName(), "Terminal");
  // Stops the test here if the count is off, because the [1] below is an unchecked vector access.
  // With four fields, 3 is the last valid position and 4 must throw.
  ASSERT_EQ(t.fieldCount(), 4u);
  EXPECT_EQ(t.fieldNames()[1], "index");
  EXPECT_EQ(pprint::toText(t.field(2)), "abc");
  EXPECT_THROW(t.field(4), std::out_of_range);
}

// A node with a fixed range, to exercise the default getRegion.
struct FixedRange final : AstNode {
  int32_t from, to;
  FixedRange(int32_t f, int32_t t) : from(f), to(t) {}
  // The bounds are returned exactly as given, with no ordering or sign check, so reversed and
  // negative ranges reach getRegion unchanged.
  int32_t index() const override { return from; }
  int32_t indexLim() const override { return to; }
  Kind kind() const override { return Kind::Terminal; }
  const std::vector<std::string_view>& fieldNames() const override {
    // The function returns a reference, so the empty list must outlive the call; a plain local
    // would leave it dangling.
    static const std::vector<std::string_view> none;
    return none;
  }
  pprint::Tree field(size_t) const override { return {}; }
  void forEachChild(const std::function<void(const Node&)>&) const override {}
  pprint::Tree orvalinTree() const override { return {}; }
  // Equality is false even for a node compared with itself, so these nodes must not be used in
  // comparisons.
  bool orvalinEquals(const Node&) const override { return false; }
  size_t orvalinHash() const override { return 0; }
};

// A negative start is raised to 0, but an end past the text is not pulled back: range 3 to 7 over
// six characters gives no region instead of a shortened one. In the non-ASCII text, "a" is unit 0,
// the fish 1 and 2, the accent 3 and "z" 4, so the length is 5. An end of 6 must fail even though
// the string holds 8 bytes, which catches a check made against the byte length.
TEST(AstNode, GetRegionClamps) {
  struct Case {
    const char* name;
    int32_t from, to;
    std::string text;
    std::optional<std::string> region;
  } cases[] = {
      {"inside", 3, 7, "0123456789", "3456"},
      {"up to the end", 6, 10, "0123456789", "6789"},
      {"ends beyond the text", 3, 7, "012345", std::nullopt},
      {"empty range", 4, 4, "0123456789", std::nullopt},
      {"reversed range", 5, 4, "0123456789", std::nullopt},
      {"negative start counts as 0", -2, 4, "0123456789", "0123"},
      {"negative range", -4, -1, "0123456789", std::nullopt},
      // Offsets are UTF-16 units: the fish is two units, the accent one.
      {"non-ASCII text", 1, 4, "a\xF0\x9F\x90\x9F\xC3\xA9z", "\xF0\x9F\x90\x9F\xC3\xA9"},
      {"end at the UTF-16 length", 4, 5, "a\xF0\x9F\x90\x9F\xC3\xA9z", "z"},
      {"beyond the UTF-16 length", 4, 6, "a\xF0\x9F\x90\x9F\xC3\xA9z", std::nullopt},
  };
  for (const auto& c : cases) {
    const FixedRange node(c.from, c.to);
    EXPECT_EQ(node.getRegion(c.text), c.region) << c.name;
    // The plain string and the SourceText built from it must give the same region for the same
    // offsets.
    EXPECT_EQ(node.getRegion(core::SourceText(c.text)), c.region) << c.name;
  }
}

TEST(AstNode, TokenRegionIsItsLexeme) {
  const std::string text = "set  speed = 3 m # fast\n";
  // The token's index is that of its lexeme, not of the whitespace before it. "set" and two spaces
  // fill offsets 0 to 4, so the region runs from 5 to 5 + 5 = 10 and leaves out the surrounding
  // spaces.
  const Terminal speed("  ", 5, "speed", " ");
  EXPECT_EQ(speed.getRegion(text), "speed");
}

}  // namespace
}  // namespace orvalin::ast
