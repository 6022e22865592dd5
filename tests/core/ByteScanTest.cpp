#include "core/source/ByteScan.h"

#include <gtest/gtest.h>

#include <string>

namespace orvalin::cutil {
namespace {

TEST(ByteScan, FindCharAtEveryPositionOfEveryLength) {
  // Lengths on both sides of a word and of the hand-over to the library; a
  // high byte as the target, so that a signed compare would miss it.
  for (char c : {'\n', '\xC3'}) {
    for (size_t n = 0; n <= 70; ++n) {
      for (size_t at = 0; at <= n; ++at) {
        std::string s(n, 'a');
        if (at < n) s[at] = c;
        if (at + 2 < n) s[at + 2] = c;  // a later one is not the first
        const size_t expected = at < n ? at : std::string::npos;
        EXPECT_EQ(findChar(s, c), expected) << int(c) << " " << n << " " << at;
        if (at < n) {
          EXPECT_EQ(findChar(s, c, at + 1), at + 2 < n ? at + 2 : std::string::npos) << n << " " << at;
        }
      }
    }
  }
  EXPECT_EQ(findChar("abc", 'a', 3), std::string::npos);
  EXPECT_EQ(findChar("abc", 'a', 7), std::string::npos);
}

TEST(ByteScan, SameBytesSeesADifferenceAtEveryPosition) {
  // The wide loads overlap at the end: each length from 0 to three words,
  // with one byte changed at each position, including the last.
  for (size_t n = 0; n <= 24; ++n) {
    const std::string a(n, 'x');
    std::string b = a;
    EXPECT_TRUE(sameBytes(a.data(), b.data(), n)) << n;
    EXPECT_TRUE(sameText(a, b)) << n;
    for (size_t at = 0; at < n; ++at) {
      b = a;
      b[at] = 'y';
      EXPECT_FALSE(sameBytes(a.data(), b.data(), n)) << n << " " << at;
      EXPECT_FALSE(sameText(a, b)) << n << " " << at;
    }
  }
  EXPECT_FALSE(sameText("ab", "abc"));
}

TEST(ByteScan, WordTests) {
  struct Case {
    const char* bytes;  // eight
    unsigned char below;
    bool hasBelow;
    bool hasHigh;
  };
  const Case cases[] = {
      {"abcdefgh", 0x20, false, false},
      {"abcdefg\x1f", 0x20, true, false},
      {"\x1f"
       "bcdefgh",
       0x20, true, false},
      {"abc defg", 0x20, false, false},  // the bound itself is not below it
      {"abc\x80"
       "defg",
       0x20, false, true},
      {"abcdefg\xff", 0x20, false, true},
      {"abc\x01"
       "defg",
       0x01, false, false},
  };
  for (const Case& c : cases) {
    const uint64_t w = loadWord(c.bytes);
    EXPECT_EQ(hasByteBelow(w, c.below), c.hasBelow) << c.bytes;
    EXPECT_EQ(hasHighByte(w), c.hasHigh) << c.bytes;
  }
  EXPECT_TRUE(hasByte(loadWord("abcdefg\""), '"'));
  EXPECT_FALSE(hasByte(loadWord("abcdefgh"), '"'));
  EXPECT_TRUE(hasByte(loadWord("\xC3"
                               "bcdefgh"),
                      0xC3));
}

}  // namespace
}  // namespace orvalin::cutil
