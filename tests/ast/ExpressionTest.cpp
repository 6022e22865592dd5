// Expression records: builders, initial units, ranges, identifier texts and
// equality that ignores what the check writes into the tree.
#include <gtest/gtest.h>

#include "AstFixtures.h"

namespace orvalin::ast {
namespace {
using testing::idExpr;
using testing::number;
using testing::tok;

// Builds expression records by hand and checks what they hold before any later stage has filled
// them in. The builders come first: they return a lone operand as it is and otherwise wrap
// operands and operators in a new record. The tests after them cover starting units, source
// ranges, the texts of an identifier, equality with hashing, the printed form and optional
// children. Ranges run from the first character up to, but not including, the end of the last
// token, without the whitespace or comment behind it.
TEST(ExpressionBuilders, LoneOperandIsReturnedUnchanged) {
  const ExprPtr n = number(0, "3");
  EXPECT_EQ(Expression::arith(n, {}).get(), n.get());
  EXPECT_EQ(Expression::rel(n, std::nullopt).get(), n.get());
  // The builder fixture gives the number a unit token "m", but constructing the record does not
  // look it up, so the unit is still unknown.
  EXPECT_EQ(n->unitInfo, units::UnknownUnitInfo());
}

TEST(ExpressionBuilders, ChainKeepsOperandsInOrderAndStartsWithLeftUnit) {
  // a + b - c
  auto a = idExpr(0, "a");
  a->unitInfo = std::make_shared<const units::UnitInfo>("meter");
  // The operands stand at 0, 4 and 8, each one character long, so the chain covers 0 up to 9.
  // Operators and right operands are kept as flat pairs in source order.
  const ExprPtr e = Expression::arith(a, {{tok(2, "+"), idExpr(4, "b")}, {tok(6, "-"), idExpr(8, "c")}});
  const auto chain = as<ArithExpression>(e);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->left.get(), a.get());
  ASSERT_EQ(chain->ops.size(), 2u);
  EXPECT_EQ(chain->ops[0].first.lexeme(), "+");
  EXPECT_EQ(chain->ops[1].first.lexeme(), "-");
  EXPECT_EQ(e->index(), 0);
  EXPECT_EQ(e->indexLim(), 9);
  // The same shared value, and replacing one never changes the other.
  EXPECT_EQ(e->unitInfo.get(), a->unitInfo.get());
  // This swaps the pointer held by the chain and leaves the shared unit object alone, which is why
  // the operand still reads meter.
  e->unitInfo = units::CountUnitInfo();
  EXPECT_EQ(a->unitInfo->name, "meter");
}

TEST(ExpressionBuilders, ComparisonEndsAtRightOperand) {
  const ExprPtr e = Expression::rel(idExpr(0, "x"), OpPair{tok(2, "<"), idExpr(4, "yy")});
  ASSERT_TRUE(isa<RelExpression>(e));
  EXPECT_EQ(e->index(), 0);
  // The right operand starts at 4 and has two characters, which gives 6.
  EXPECT_EQ(e->indexLim(), 6);
}

// Literals and elapsed_ know their unit from construction. The others start as unknown even where
// an operand already has one: "not true" is unknown although "true" alone is boolean.
TEST(Expressions, InitialUnits) {
  const auto paren = make<ParenExpression>(tok(0, "("), idExpr(1, "x"), tok(2, ")"));
  struct Case {
    const char* name;
    ExprPtr e;
    const units::UnitPtr& unit;
  } cases[] = {
      {"true", make<BoolLiteralExpression>(tok(0, "true")), units::BooleanUnitInfo()},
      {"called", make<BoolLiteralExpression>(tok(0, "called")), units::BooleanUnitInfo()},
      {"elapsed_", make<ElapsedNoArgExpression>(tok(0, "elapsed_")), units::SecondUnitInfo()},
      {"number", number(0, "4"), units::UnknownUnitInfo()},
      {"paren", paren, units::UnknownUnitInfo()},
      {"customUri", make<CustomUriExpression>(tok(0, "customUri"), tok(10, "\"a/b\"")),
       units::UnknownUnitInfo()},
      {"identifier", idExpr(0, "x"), units::UnknownUnitInfo()},
      {"string", make<StringLiteralExpression>(tok(0, "\"s\"")), units::StringUnitInfo()},
      {"unary", make<UnaryOpExpression>(tok(0, "not"), make<BoolLiteralExpression>(tok(4, "true"))),
       units::UnknownUnitInfo()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e->unitInfo, c.unit) << c.name;
  EXPECT_EQ(units::StringUnitInfo()->name, "string");
  EXPECT_EQ(units::UnknownUnitInfo()->name, "unknownUnits");
}

// An end is the last token's offset plus its length. For the number, "12" at 3 puts the unit at 3
// + 2 + 1 = 6, so it ends at 7; the quoted uri at 12 has five characters and ends at 17, quotes
// included.
TEST(Expressions, Ranges) {
  // "not (x)" with the operand parenthesised: ends at ")".
  const auto unary = make<UnaryOpExpression>(
      tok(0, "not", " "), make<ParenExpression>(tok(4, "("), idExpr(5, "x"), tok(6, ")", " # c\n")));
  struct Case {
    const char* name;
    ExprPtr e;
    int32_t index, lim;
  } cases[] = {
      {"number with unit", number(3, "12", "m"), 3, 7},
      {"customUri", make<CustomUriExpression>(tok(2, "customUri"), tok(12, "\"a/b\"")), 2, 17},
      {"unary over parentheses", unary, 0, 7},
      {"string with quotes", make<StringLiteralExpression>(tok(1, "\"ab\"")), 1, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e->index(), c.index) << c.name;
    EXPECT_EQ(c.e->indexLim(), c.lim) << c.name;
  }
}

// id is the name token as written, simpleId is what follows its last dot, and fullId adds the
// prefix and the index without inner blanks. A trailing dot therefore leaves simpleId empty. The
// range counts prefix and brackets too: the first case starts at the prefix at 0, not at its name
// at 2, and ends after the bracket at 9.
TEST(IdExpression, Texts) {
  // P:a.b[ 3 ] with blanks inside the brackets.
  const auto full =
      make<IdExpression>(make<ColonPrefixed>(tok(0, "P"), tok(1, ":")), tok(2, "a.b"),
                         make<ArrayAccessType>(tok(5, "[", " "), tok(7, "3", " "), tok(9, "]")));
  struct Case {
    const char* name;
    Ptr<IdExpression> e;
    std::string id, simpleId, fullId;
    int32_t index, lim;
  } cases[] = {
      {"prefix, dots and index", full, "a.b", "b", "P:a.b[3]", 0, 10},
      {"plain name", idExpr(4, "n"), "n", "n", "n", 4, 5},
      {"trailing dot", idExpr(0, "a."), "a.", "", "a.", 0, 2},
      {"several dots", idExpr(0, "Nav.gps.fix"), "Nav.gps.fix", "fix", "Nav.gps.fix", 0, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e->id, c.id) << c.name;
    EXPECT_EQ(c.e->simpleId(), c.simpleId) << c.name;
    EXPECT_EQ(c.e->fullId(), c.fullId) << c.name;
    EXPECT_EQ(c.e->index(), c.index) << c.name;
    EXPECT_EQ(c.e->indexLim(), c.lim) << c.name;
  }
  ASSERT_TRUE(full->ps);
  // The first star opens the optional and the second follows the handle to the record.
  EXPECT_EQ((*full->ps)->prefix, "P");
}

// Four members are changed on one side only, and neither equality nor the hash may notice. The
// position does count: the same name at offset 4 is a different value.
TEST(IdExpression, EqualityIgnoresWhatTheCheckWrites) {
  const auto a = idExpr(3, "depth");
  const auto b = idExpr(3, "depth");
  b->unitInfo = std::make_shared<const units::UnitInfo>("meter");
  b->isArg = true;
  b->resolvedIdOpt = ResolvedId{"Nav.depth", false};
  b->arrayInfo = make<ArrayDeclType>(tok(0, "["), tok(1, "0"), tok(2, ".."), tok(4, "3"), tok(5, "]"));
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(*a == *idExpr(4, "depth"));
}

TEST(Expressions, EqualityIsByKindAndFields) {
  const ExprPtr t1 = make<BoolLiteralExpression>(tok(0, "true"));
  const ExprPtr t2 = make<BoolLiteralExpression>(tok(0, "true"));
  const ExprPtr s = make<StringLiteralExpression>(tok(0, "true"));
  EXPECT_TRUE(*t1 == *t2);
  EXPECT_FALSE(*t1 == *s);  // same token, other kind
  // The two handles point to separate records, so this passes only because the contents are
  // compared and not the addresses.
  EXPECT_TRUE(pprint::valueEquals(t1, t2));
  // Whole chains compare operand by operand.
  auto chain = [](const char* op) {
    // Each call builds a fresh tree, so equal chains cannot pass merely by sharing operands.
    return Expression::arith(idExpr(0, "a"), {{tok(2, op), idExpr(4, "b")}});
  };
  EXPECT_TRUE(*chain("+") == *chain("+"));
  EXPECT_EQ(chain("+")->hash(), chain("+")->hash());
  EXPECT_FALSE(*chain("+") == *chain("-"));
}

TEST(Expressions, TextForm) {
  const auto id = make<IdExpression>(std::nullopt, tok(0, "a"),
                                     make<ArrayAccessType>(tok(1, "["), tok(2, "3"), tok(3, "]")));
  // A token prints as leading whitespace, offset, text and trailing whitespace, so empty
  // whitespace leaves nothing beside the commas. The index prints as its source text [3], not as a
  // record with fields.
  EXPECT_EQ(id->toString(), "IdExpression(None,Terminal(,0,a,),Some([3]))");
  const auto chain = Expression::arith(number(0, "1"), {{tok(4, "+"), number(6, "2")}});
  // The unit tokens come from the fixture: 0 + 1 + 1 = 2 for the first number and 6 + 1 + 1 = 8
  // for the second.
  EXPECT_EQ(chain->toString(),
            "ArithExpression(NumberExpression(Terminal(,0,1,),Terminal(,2,m,)),"
            "List((Terminal(,4,+,),NumberExpression(Terminal(,6,2,),Terminal(,8,m,)))))");
}

}  // namespace
}  // namespace orvalin::ast

namespace orvalin::ast {
namespace {

// An optional child reads as std::optional<Ptr<T>> and round-trips through
// one; presence takes part in equality, hashing and the text form.
TEST(OptionalChild, ReadsAndComparesAsAnOptional) {
  // The same prefix handle is kept for the identity checks below; the two identifiers differ in
  // nothing but having it.
  const auto prefix = make<ColonPrefixed>(testing::tok(0, "nav"), testing::tok(3, ":"));
  const auto with = make<IdExpression>(prefix, testing::tok(4, "depth"), std::nullopt);
  const auto without = make<IdExpression>(std::nullopt, testing::tok(4, "depth"), std::nullopt);

  ASSERT_TRUE(with->ps.has_value());
  EXPECT_TRUE(static_cast<bool>(with->ps));
  EXPECT_EQ(*with->ps, prefix);
  EXPECT_EQ((*with->ps)->prefix, "nav");
  EXPECT_EQ(with->ps.value(), prefix);
  EXPECT_FALSE(without->ps.has_value());
  EXPECT_TRUE(without->ps == std::nullopt);
  // Reading an absent child through value() throws just as std::optional does; the cast to void
  // discards the result on purpose.
  EXPECT_THROW((void)without->ps.value(), std::bad_optional_access);

  // Code that stores the child as a real std::optional relies on this conversion, for a present
  // child as well as an absent one.
  const std::optional<Ptr<ColonPrefixed>> asStd = with->ps;
  ASSERT_TRUE(asStd.has_value());
  EXPECT_EQ(*asStd, prefix);
  const std::optional<Ptr<ColonPrefixed>> noneStd = without->ps;
  EXPECT_FALSE(noneStd.has_value());

  EXPECT_FALSE(with->equals(*without));
  EXPECT_NE(with->toString(), without->toString());
  // The prefix is built anew here, so equality and hash have to follow the child into its
  // contents.
  const auto again = make<IdExpression>(make<ColonPrefixed>(testing::tok(0, "nav"), testing::tok(3, ":")),
                                        testing::tok(4, "depth"), std::nullopt);
  EXPECT_TRUE(with->equals(*again));
  EXPECT_EQ(with->hash(), again->hash());
  EXPECT_EQ(with->fullId(), "nav:depth");
  EXPECT_EQ(without->fullId(), "depth");
}

}  // namespace
}  // namespace orvalin::ast
