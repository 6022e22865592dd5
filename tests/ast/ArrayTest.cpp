// Array literals, index ranges and their enumeration.
#include <gtest/gtest.h>

#include "AstFixtures.h"

namespace orvalin::ast {
namespace {
using testing::idExpr;
using testing::number;
using testing::tok;

// Builds index ranges and array expressions by hand and checks their bounds, sizes, units and
// enumeration. The three builders nest: a range goes into an assignment of a value to that range,
// and a list of assignments goes into a whole array between braces. Range tokens sit at offset 0
// because these tests read their text and not their place. The braces are at 10 and 30, so a built
// array begins at 10 and ends at 31.
Ptr<IndexRange> range(std::string lo, std::string up) {
  return make<IndexRange>(tok(0, std::move(lo)), tok(0, ".."), tok(0, std::move(up)));
}

Ptr<IndexRangeAssignment> ira(std::string lo, std::string up, ExprPtr value) {
  return make<IndexRangeAssignment>(range(std::move(lo), std::move(up)), tok(0, ":"), std::move(value));
}

Ptr<ArrayRangesExpression> ranged(std::vector<Ptr<IndexRangeAssignment>> iras) {
  return make<ArrayRangesExpression>(tok(10, "{"), std::move(iras), tok(30, "}"));
}

// The size is upper minus lower plus one in 32 bits: 7 to 10 gives 4, 5 to 3 gives -1, and 0 to
// 2147483647 wraps to INT32_MIN. A bound that does not fit reads as 0 and clears boundsFit, so 1
// to 2147483648 has size 0. Leading zeros do not mean octal.
TEST(IndexRange, BoundsAreRead32Bit) {
  struct Case {
    const char* name;
    std::string lo, up;
    int32_t lower, upper, size;
    bool fit;
  } cases[] = {
      {"plain", "0", "2", 0, 2, 3, true},
      {"leading zeros", "007", "010", 7, 10, 4, true},
      {"upper below lower", "5", "3", 5, 3, -1, true},
      {"largest bound", "0", "2147483647", 0, 2147483647, INT32_MIN, true},  // wraps, no UB
      {"bound too large", "1", "2147483648", 1, 0, 0, false},
      {"far too many digits", "99999999999999999999999", "1", 0, 1, 2, false},
  };
  for (const auto& c : cases) {
    const auto r = range(c.lo, c.up);
    EXPECT_EQ(r->lower, c.lower) << c.name;
    EXPECT_EQ(r->upper, c.upper) << c.name;
    EXPECT_EQ(r->size, c.size) << c.name;
    EXPECT_EQ(r->boundsFit, c.fit) << c.name;
  }
}

TEST(ArrayExplicit, SizeUnitAndRange) {
  auto first = number(1, "3");
  first->unitInfo = std::make_shared<const units::UnitInfo>("meter");
  const auto arr =
      make<ArrayExplicitExpression>(tok(0, "["), std::vector<ExprPtr>{first, number(6, "4")}, tok(10, "]"));
  EXPECT_EQ(arr->size(), 2);
  // The array takes the unit of its first element; the second number's own unit is left unset and
  // does not matter.
  EXPECT_EQ(arr->unitInfo, first->unitInfo);
  EXPECT_EQ(arr->index(), 0);
  EXPECT_EQ(arr->indexLim(), 11);
  const auto one = make<ArrayExplicitExpression>(tok(0, "["), std::vector<ExprPtr>{first}, tok(5, "]"));
  EXPECT_EQ(one->size(), 1);
  // Comparing addresses shows that openTerminal hands out the stored bracket itself and not a
  // copy.
  EXPECT_EQ(&one->openTerminal(), &one->lBracket);
}

TEST(ArrayRanges, EnumeratesRangeByRange) {
  // 0..2: v, 3..5: [p, q, r]
  const ExprPtr v = idExpr(0, "v"), p = idExpr(0, "p"), q = idExpr(0, "q"), r = idExpr(0, "r");
  const auto list = make<ArrayExplicitExpression>(tok(0, "["), std::vector<ExprPtr>{p, q, r}, tok(0, "]"));
  // A plain value is repeated for each index of its range, while a list is spread over it, so
  // index 4 gets the list's second element q.
  const auto arr = ranged({ira("0", "2", v), ira("3", "5", list)});
  EXPECT_EQ(arr->size(), 6);
  EXPECT_EQ(arr->index(), 10);
  EXPECT_EQ(arr->indexLim(), 31);

  const std::vector<std::pair<int32_t, const Expression*>> expected{{0, v.get()}, {1, v.get()}, {2, v.get()},
                                                                    {3, p.get()}, {4, q.get()}, {5, r.get()}};
  for (int round = 0; round < 2; ++round) {  // a second enumeration starts afresh
    auto it = arr->getExpressions();
    std::vector<std::pair<int32_t, const Expression*>> got;
    while (it.hasNext()) {
      auto [i, e] = it.next();
      got.emplace_back(i, e.get());
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(ArrayRanges, IteratorsAreIndependent) {
  const auto arr = ranged({ira("1", "2", idExpr(0, "a"))});
  auto first = arr->getExpressions();
  auto second = arr->getExpressions();
  EXPECT_EQ(first.next().first, 1);
  EXPECT_EQ(first.next().first, 2);
  EXPECT_FALSE(first.hasNext());
  EXPECT_TRUE(second.hasNext());
  EXPECT_EQ(second.next().first, 1);
}

// Counts from the first lower bound to the last upper bound, 6 - 1 + 1 = 6, although indices 3 and
// 4 have no value.
TEST(ArrayRanges, SizeUsesOnlyOuterBounds) {
  EXPECT_EQ(ranged({ira("1", "2", idExpr(0, "a")), ira("5", "6", idExpr(0, "b"))})->size(), 6);
}

TEST(ArrayRanges, UnitIsFirstRangeValue) {
  auto a = idExpr(0, "a");
  a->unitInfo = std::make_shared<const units::UnitInfo>("meter");
  auto b = idExpr(0, "b");
  // The differing unit on the second range shows that only the first one is consulted.
  b->unitInfo = units::BooleanUnitInfo();
  EXPECT_EQ(ranged({ira("0", "1", a), ira("2", "3", b)})->unitInfo->name, "meter");
}

TEST(ArrayRanges, ShortListYieldsNoElementPastItsEnd) {
  // The check rejects such a tree; an unchecked one must still not read past the list.
  const auto list =
      make<ArrayExplicitExpression>(tok(0, "["), std::vector<ExprPtr>{idExpr(0, "p")}, tok(0, "]"));
  const auto entry = ira("0", "1", list);
  auto it = entry->getExpressions();
  // The range asks for two elements and the list holds one: index 0 yields p, and index 1 yields
  // an empty handle.
  EXPECT_TRUE(it.next().second);
  EXPECT_FALSE(it.next().second);
}

}  // namespace
}  // namespace orvalin::ast
