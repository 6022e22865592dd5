#include "core/source/Position.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

namespace orvalin::core {
namespace {

using cutil::computeIndexFromPosition;
using cutil::computePositionFromIndex;

TEST(Position, FromIndex) {
  struct Case {
    std::string text;
    int32_t index;
    Position expected;
  };
  const Case cases[] = {
      {"ab\ncd", 0, {1, 1}},
      {"ab\ncd", 1, {1, 2}},
      {"ab\ncd", 2, {1, 2}},  // the line feed belongs to the line it ends
      {"ab\ncd", 3, {2, 1}},
      {"ab\ncd", 4, {2, 2}},
      {"ab\ncd", 5, {2, 2}},
      {"ab\ncd", 1000, {2, 2}},
      {"ab\n\ncd", 3, {2, 0}},
      {"ab\r\ncd", 2, {1, 2}},
      {"ab\r\ncd", 3, {1, 2}},
      {"ab\r\ncd", 4, {2, 1}},
      {"ab\rcd", 3, {2, 1}},  // a lone CR breaks the line
      {"ab\n", 2, {1, 2}},
      {"ab\n", 50, {1, 2}},
      {"\n", 0, {1, 0}},
      {"", 0, {0, 0}},
      {"", 7, {0, 0}},
      {"ab", -1, {0, 0}},
      {"ab", INT32_MIN, {0, 0}},
      {"ab", INT32_MAX, {1, 2}},
      // Columns count UTF-16 units: é is one, 😀 two.
      {"\xc3\xa9x", 1, {1, 2}},
      {"\xf0\x9f\x98\x80x", 2, {1, 3}},
      {"\xf0\x9f\x98\x80x", 0, {1, 1}},  // the first half of the pair
      {"\xf0\x9f\x98\x80x", 1, {1, 2}},
      {"a\n\xf0\x9f\x98\x80\n", 4, {2, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(computePositionFromIndex(c.text, c.index), c.expected)
        << "text " << ::testing::PrintToString(c.text) << " index " << c.index;
  }
}

// A cursor asked for many offsets answers as a fresh walk does for each,
// whatever the order: every offset rising (cuts inside "\r\n" and inside a
// surrogate pair included), falling, and jumping back over its marks.
TEST(Position, CursorAgreesWithAFreshWalk) {
  const std::string piece =
      "ab\r\ncd\n\n\re\xf0\x9f\x98\x80"
      "f\r\n\xc3\xa9";
  std::string small;
  for (int i = 0; i < 4; ++i) small += piece;
  std::string big;
  while (big.size() < 400000) big += piece;
  const int32_t bigUnits = 400000;

  struct Case {
    const char* name;
    const std::string* text;
    std::vector<int32_t> offsets;
  };
  std::vector<int32_t> rising, falling, jumping;
  for (int32_t i = -1; i <= static_cast<int32_t>(small.size()) + 2; ++i) rising.push_back(i);
  falling.assign(rising.rbegin(), rising.rend());
  for (int32_t i = 0; i < 200; ++i) jumping.push_back((i * 7919 + (i % 3) * 65536) % bigUnits);
  jumping.push_back(65536);
  jumping.push_back(65535);
  jumping.push_back(131072);
  jumping.push_back(0);
  const std::vector<Case> cases = {
      {"rising", &small, rising},
      {"falling", &small, falling},
      {"jumping", &big, jumping},
  };
  for (const auto& c : cases) {
    cutil::PositionCursor cursor(*c.text);
    for (int32_t i : c.offsets)
      ASSERT_EQ(cursor.at(i), computePositionFromIndex(*c.text, i)) << c.name << " offset " << i;
  }
}

// A place of a trimmed text, counted over the file again: the lead's breaks
// are lines before, its last piece stands before the first line only.
TEST(Position, AfterLead) {
  struct Case {
    std::string lead;
    Position inText;
    Position expected;
  };
  const Case cases[] = {
      {"", {3, 4}, {3, 4}},         {"\n\n", {1, 1}, {3, 1}},  {"\n\n", {2, 5}, {4, 5}},
      {"\n \t", {1, 1}, {2, 3}},    {"\n \t", {2, 1}, {3, 1}}, {"  ", {1, 9}, {1, 11}},
      {"\r\n\r\n", {1, 1}, {3, 1}},  // one break each
      {"\r\r \n", {1, 2}, {4, 2}},   // lone CRs break lines
      {"\n\n", {0, 0}, {0, 0}},      // no character at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(cutil::positionAfterLead(c.lead, c.inText), c.expected) << testing::PrintToString(c.lead);
}

TEST(Position, IndexFromPosition) {
  struct Case {
    std::string text;
    int32_t line, col;
    int32_t expected;
  };
  const Case cases[] = {
      {"ab\ncd", 1, 1, 1},
      {"ab\ncd", 1, 2, 2},
      {"ab\ncd", 1, 9, 2},
      {"ab\ncd", 2, 1, 4},
      {"ab\ncd", 2, 2, 5},
      {"ab\ncd", 3, 1, -1},
      {"ab\ncd", 0, 1, -1},
      {"ab\ncd", 1, 0, -1},
      {"ab\ncd", -4, -4, -1},
      {"ab\n", 2, 1, 3},
      {"ab\n", 3, 1, -1},
      {"", 1, 1, 0},
      {"", 1, 50, 0},
      {"", 2, 1, -1},
      // Only "\n" separates lines here; a CR is part of its line.
      {"ab\rcd", 2, 1, -1},
      {"ab\rcd", 1, 4, 4},
      {"ab\r\ncd", 1, 9, 3},
      {"ab\r\ncd", 2, 1, 5},
      // UTF-16 units.
      {"\xf0\x9f\x98\x80x\ny", 1, 2, 2},
      {"\xf0\x9f\x98\x80x\ny", 1, 3, 3},
      {"\xf0\x9f\x98\x80x\ny", 2, 1, 5},
      {"\xc3\xa9\ny", 2, 1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(computeIndexFromPosition(c.text, c.line, c.col), c.expected)
        << "text " << ::testing::PrintToString(c.text) << " at " << c.line << ":" << c.col;
  }
}

TEST(Position, IndexOfPositionIsOneAfterTheCharacter) {
  const std::string text = "mission m {\n  run x\n\xc3\xa9t\xf0\x9f\x98\x80 }\n";
  // Walk every UTF-16 offset of an ordinary character (not a break, not a
  // second surrogate half).
  const int32_t offsets[] = {0, 5, 10, 12, 18, 20, 21, 22, 24, 25};
  for (int32_t i : offsets) {
    Position p = computePositionFromIndex(text, i);
    EXPECT_EQ(computeIndexFromPosition(text, p.line, p.col), i + 1) << i;
  }
}

TEST(Position, ValueAndTextForm) {
  EXPECT_EQ(Position(3, 7), Position(3, 7));
  EXPECT_NE(Position(3, 7), Position(7, 3));
  EXPECT_EQ(Position(12, 5).toString(), "Position(12,5)");
  EXPECT_EQ(Position().toString(), "Position(0,0)");
  std::unordered_set<Position> set{{1, 2}, {2, 1}, {1, 2}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(Position, Json) {
  EXPECT_EQ(nlohmann::json::parse(R"({"line": 3, "col": 7})").get<Position>(), Position(3, 7));
  EXPECT_EQ(nlohmann::json::parse(R"({"col": 7, "line": 3, "extra": true})").get<Position>(), Position(3, 7));
  EXPECT_EQ(nlohmann::ordered_json(Position(12, 23)).dump(), R"({"line":12,"col":23})");
  EXPECT_EQ(nlohmann::ordered_json::parse(R"({"line": 1, "col": 2})").get<Position>(), Position(1, 2));
  const char* bad[] = {
      R"({"col": 7})",
      R"({"line": 3})",
      R"([3, 7])",
      R"(5)",
      R"({"line": "3", "col": 7})",
      R"({"line": 3.5, "col": 7})",
      R"({"line": 3, "col": null})",
      R"({"line": 3, "col": 4294967296})",
      R"({"line": 3, "col": 18446744073709551615})",
  };
  for (const char* text : bad) {
    EXPECT_THROW(nlohmann::json::parse(text).get<Position>(), nlohmann::json::exception) << text;
  }
}

}  // namespace
}  // namespace orvalin::core
