#pragma once
// Runs one lexical rule over a text and reports what a grammar would see: the
// value and end offset of a match, or the failure offset and the expected items
// the engine records there (in attempt order, each once, as the compile facade
// lists them before translating).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/cutil/Text.h"
#include "core/parsing/peg/Peg.h"

#include "../peg/PegTestUtil.h"

namespace orvalin::lextest {

// Labels as the engine renders them.
inline const std::string SP = R"([ \t\n])";
inline const std::string BL = R"([ \t])";
inline const std::string NL = R"("\n")";
inline const std::string HASH = R"("#")";
inline const std::string EOI = "end-of-input";
inline const std::string LOW = "[a-z]";
inline const std::string UP = "[A-Z]";
inline const std::string DIG = "[0-9]";
inline const std::string US = R"("_")";
inline const std::string DOL = R"("$")";
inline const std::string DOT = R"(".")";
inline const std::string COLON = R"(":")";
inline const std::string SLASH = R"("/")";
inline const std::string DASH = R"("-")";
inline const std::string PLUS = R"("+")";
inline const std::string PCT = R"("%")";
inline const std::string ONE = R"("1")";
inline const std::string BS = R"("\\")";
inline const std::string DQ = R"("\"")";
inline const std::string ESC = R"([btnfr'\\\\\"])";
inline const std::string PLAIN = "chars-while(<pred>, 1)";
inline const std::string TSQ = R"("'''")";
inline const std::string TDQ = R"("\"\"\"")";
inline const std::string SQ = R"("'")";

struct Outcome {
  bool ok = false;
  std::string value;                  // a match: the rule's value
  int32_t index = 0;                  // a match: its end; a failure: its offset
  std::vector<std::string> expected;  // a failure: items at the offset
  std::string tracedLabel;            // a failure: the label of what failed last
};

inline std::vector<std::string> attemptOrder(std::vector<std::string> mostRecentFirst) {
  std::reverse(mostRecentFirst.begin(), mostRecentFirst.end());
  std::vector<std::string> out;
  for (std::string& s : mostRecentFirst)
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  return out;
}

using peg::testing::expectSameOutcome;

template <class T> Outcome runRule(const peg::P<T>& rule, std::string_view text) {
  Outcome o;
  if constexpr (std::is_same_v<T, std::string>) {
    auto r = peg::parse(text, rule);
    o.ok = r.ok();
    o.index = r.index();
    if (r.ok()) o.value = r.value();
    if (!r.ok()) {
      peg::TracedFailure t = r.failure().trace();
      EXPECT_EQ(t.failure.index(), r.failure().index()) << "quiet and traced runs disagree";
      o.expected = attemptOrder(t.terminals);
      o.tracedLabel = t.failure.label();
    }
  } else {
    // Rules without a value: report the text they covered.
    o = runRule(peg::capture(rule), text);
  }
  return o;
}

/// One row of a rule table: a match (value, end) or a failure (offset, items).
struct Row {
  std::string text;
  bool ok;
  std::string value;  // a match only
  int32_t index;
  std::vector<std::string> expected = {};
};

inline Row match(std::string text, std::string value, int32_t end) {
  return Row{std::move(text), true, std::move(value), end};
}
inline Row fails(std::string text, int32_t at, std::vector<std::string> expected) {
  return Row{std::move(text), false, "", at, std::move(expected)};
}

template <class T> void checkRows(const peg::P<T>& rule, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE("text " + cutil::literalize(row.text));
    const Outcome o = runRule(rule, row.text);
    ASSERT_EQ(o.ok, row.ok) << (o.ok ? "matched " + cutil::literalize(o.value) : "failed");
    EXPECT_EQ(o.index, row.index);
    if (row.ok) {
      EXPECT_EQ(o.value, row.value);
    } else {
      EXPECT_EQ(o.expected, row.expected);
    }
  }
}

}  // namespace orvalin::lextest
