#include "core/source/SourceText.h"

#include <gtest/gtest.h>

using orvalin::core::SourceText;
using orvalin::core::utf16Length;

namespace {

struct Case {
  std::string text;
  std::vector<std::pair<size_t, int32_t>> byteToU16;
};

TEST(SourceText, ConvertsBetweenBytesAndUtf16) {
  // "é" is 2 bytes / 1 unit, "€" 3 bytes / 1 unit, "😀" 4 bytes / 2 units.
  const std::vector<Case> cases = {
      {"abc", {{0, 0}, {2, 2}, {3, 3}, {9, 3}}},
      {"a\xC3\xA9z", {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}}},
      {"\xE2\x82\xAC!", {{0, 0}, {3, 1}, {4, 2}}},
      {"x\xF0\x9F\x98\x80y", {{1, 1}, {5, 3}, {6, 4}}},
      {"\xFF\xFEz", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},  // stray bytes count one each
  };
  for (const auto& c : cases) {
    SourceText t(c.text);
    for (auto [b, u] : c.byteToU16) {
      EXPECT_EQ(t.toUtf16(b), u) << c.text << " @" << b;
    }
  }
}

TEST(SourceText, OffsetInsideSurrogatePairMapsToCharacterStart) {
  SourceText t(
      "a\xF0\x9F\x98\x80"
      "b");
  EXPECT_EQ(t.size16(), 4);
  EXPECT_EQ(t.toByte(2), 1u);
  EXPECT_EQ(t.substr16(1, 3), "\xF0\x9F\x98\x80");
}

// Every character boundary of `s`, checked in both directions against a
// walk of its own.
void expectAllBoundaries(const std::string& s) {
  SourceText t(s);
  EXPECT_EQ(t.size16(), utf16Length(s));
  int32_t u = 0;
  for (size_t b = 0; b < s.size();) {
    EXPECT_EQ(t.toUtf16(b), u) << "byte " << b;
    EXPECT_EQ(t.toByte(u), b) << "unit " << u;
    size_t len = orvalin::core::utf8SeqLen(static_cast<unsigned char>(s[b]));
    u += len == 4 ? 2 : 1;
    b += len;
  }
  EXPECT_EQ(u, t.size16());
}

TEST(SourceText, LongTextAcrossCheckpoints) {
  std::string dense;
  for (int i = 0; i < 1000; ++i) dense += (i % 7 == 0) ? "\xF0\x9F\x98\x80" : (i % 3 == 0 ? "\xC3\xA9" : "a");
  // Runs of ASCII longer than a checkpoint step, starting and ending inside
  // steps, between single characters of two and four bytes.
  const std::string sparse = std::string(150, 'a') + "\xC3\xA9" + std::string(200, 'b') + "\xF0\x9F\x98\x80" +
                             std::string(61, 'c') + "\xE2\x82\xAC" + std::string(64, 'd');
  for (const std::string& s : {dense, sparse, "\xC3\xA9" + std::string(300, 'x')}) expectAllBoundaries(s);
}

TEST(SourceText, AsciiScanFindsTheFirstHighByteAtAnyPosition) {
  // The scan reads 32 bytes, then eight bytes a step: a high byte in every
  // lane of both and in the tail after the last whole step (75 = 2 * 32 + 8 + 3).
  for (size_t at = 0; at <= 75; ++at) {
    std::string s(75, 'a');
    if (at < s.size()) s[at] = '\xC3';
    EXPECT_EQ(orvalin::core::asciiPrefixLength(s), at) << at;
    EXPECT_EQ(orvalin::core::isAscii(s), at == s.size()) << at;
  }
}

}  // namespace
