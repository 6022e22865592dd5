// `isa` and `as` read only the kind tag; a family's kinds are derived from the
// kind list. Here they are held against the language's own answer
// (dynamic_cast), record by record and family by family, so that a family
// whose kinds came out wrong, or a cast that lands on the wrong address,
// shows at once.
#include <gtest/gtest.h>

#include "AstFixtures.h"

namespace orvalin::ast {
namespace {
using testing::idExpr;
using testing::number;
using testing::tok;

// Asks the same question of each record in several ways and requires one answer. For a given
// target type, the pointer from dynamic_cast is the reference; the tag-based cast must return that
// same pointer, and both forms of the kind test must be true exactly when it is not null. A macro
// repeats this for a list of families and concrete records, and one test feeds it a varied set of
// nodes. A second test covers null input and casts between shared handles, which the reference
// check does not reach.
template <class T> void expectAgrees(const Node& n, const char* target) {
  const T* byType = dynamic_cast<const T*>(&n);
  const std::string what = std::string(n.kindName()) + " as " + target;
  // Comparing the pointers, not just whether they are null, is what catches a cast to the wrong
  // address. For a SettingTypeChoice2 record asked as SettingTypeChoice1, both sides must be null
  // and both tests below false.
  EXPECT_EQ(as<T>(&n), byType) << what;
  EXPECT_EQ(isa<T>(&n), byType != nullptr) << what;
  // This form gets only the kind value and no node, so it must reach the same answer from the tag
  // alone.
  EXPECT_EQ(isa<T>(n.kind()), byType != nullptr) << what;
}

// The macro passes each type twice, once as the template argument and once as text, so that a
// failure names the target. A new family is checked only after it is added to this list. The
// semicolon belongs to the macro, which is why the entries have none.
void expectAgreesForEveryTarget(const Node& n) {
// clang-format off
#define ORVALIN_TARGET(T) expectAgrees<T>(n, #T);
  // The families, then a few concrete records.
  ORVALIN_TARGET(Node) ORVALIN_TARGET(AstNode) ORVALIN_TARGET(Expression)
  ORVALIN_TARGET(QidOrIdExpression) ORVALIN_TARGET(ArrayExpression) ORVALIN_TARGET(MATypeChoice)
  ORVALIN_TARGET(EndRunGroup) ORVALIN_TARGET(RunInGroupChoice) ORVALIN_TARGET(IntervalOrPeriodChoice)
  ORVALIN_TARGET(SettingType) ORVALIN_TARGET(SettingTypeChoice1) ORVALIN_TARGET(IdStr)
  ORVALIN_TARGET(SyslogFragment) ORVALIN_TARGET(NamespaceElem) ORVALIN_TARGET(MissionElem)
  ORVALIN_TARGET(Terminal) ORVALIN_TARGET(IdExpression) ORVALIN_TARGET(CustomUriExpression)
  ORVALIN_TARGET(SettingTypeChoice1set) ORVALIN_TARGET(SettingTypeChoice2)
  ORVALIN_TARGET(MissionType) ORVALIN_TARGET(AggregateType) ORVALIN_TARGET(MATypeChoiceSysLog)
#undef ORVALIN_TARGET
  // clang-format on
}

TEST(Cast, KindDecidesAsTheTypeDoes) {
  const auto name = idExpr(4, "speed");
  const auto syslog =
      make<SyslogType>(tok(0, "syslog"), std::nullopt, std::nullopt,
                       make<SyslogFragmentString>(tok(7, "\"a\"")), std::vector<SyslogFragPair>{});
  const auto mission = make<MissionType>(tok(0, "mission"), tok(8, "M"), tok(10, "{"), std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         std::vector<Ptr<MATypeChoice>>{}, tok(12, "}"));
  // This one record is shared: it sits in the aggregate, in the behavior block and in the list
  // itself, and its choice is listed too.
  const auto run = make<RunInGroup>(tok(14, "run"), make<RunInParallel>(tok(18, "in"), tok(21, "parallel")));
  const auto aggregate = make<AggregateType>(tok(0, "aggregate"), std::nullopt, tok(10, "{"), std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, run, std::nullopt,
                                             std::nullopt, std::vector<Ptr<MATypeChoice>>{}, tok(30, "}"));
  // Storing everything as a handle to Node hides the concrete types, so both kinds of cast have to
  // find them at run time. Most optional parts are left empty, since only the kind of each record
  // matters here.
  const std::vector<Ptr<Node>> nodes = {
      make<Terminal>(tok(0, "x")),
      name,
      make<CustomUriExpression>(tok(0, "customUri"), tok(10, "\"a/b\"")),
      number(0, "2"),
      make<ArrayExplicitExpression>(tok(0, "["), std::vector<ExprPtr>{number(1, "1")}, tok(4, "]")),
      make<SettingTypeChoice1set>(tok(0, "set"), name, tok(10, "="), number(12, "2")),
      make<SettingTypeChoice1outputArg>(tok(0, "outputArg"), name, tok(14, "="), idExpr(16, "pos")),
      make<SettingTypeChoice2>(name, make<IdStrString>(tok(13, "\"line\""))),
      make<IdStrIdExpression>(idExpr(14, "cw")),
      syslog,
      make<MATypeChoiceSysLog>(syslog),
      make<SyslogFragmentIdExpression>(idExpr(16, "depth"), std::nullopt),
      mission,
      aggregate,
      make<MATypeChoiceAggregate>(aggregate),
      run,
      run->choice,
      make<EndRunGroupBreak>(make<DescValueClauseType>(std::vector<Terminal>{tok(0, "break"), tok(6, "if")},
                                                       tok(9, "("), std::nullopt, idExpr(10, "x"),
                                                       tok(11, ")"))),
      make<PeriodChoice>(tok(0, "period"), tok(6, "("), number(7, "5", "s"), tok(10, ")")),
      make<Behavior>(tok(0, "behavior"), tok(9, "Helm:Hold"), std::nullopt,
                     make<BehaviorBlock>(tok(20, "{"), std::nullopt, run, std::nullopt,
                                         std::vector<Ptr<SettingType>>{}, tok(40, "}"))),
  };
  for (const auto& n : nodes) expectAgreesForEveryTarget(*n);
}

TEST(Cast, NullAndHandles) {
  EXPECT_FALSE(isa<Expression>(Ptr<Node>()));
  // The cast gives the null pointer a type, which the template needs to deduce its argument; a
  // bare nullptr would not supply one.
  EXPECT_FALSE(isa<Node>(static_cast<const Node*>(nullptr)));
  EXPECT_EQ(as<IdExpression>(Ptr<Expression>()), nullptr);
  EXPECT_EQ(as<AstNode>(static_cast<const SettingType*>(nullptr)), nullptr);

  // A handle keeps the record's identity through a family and back.
  const Ptr<SettingType> setting =
      make<SettingTypeChoice2>(idExpr(4, "lineName"), make<IdStrIdExpression>(idExpr(13, "north")));
  // Given a handle, the cast returns a handle and not a raw pointer, so the result can be kept
  // like any other reference to the record.
  const Ptr<SettingTypeChoice2> plain = as<SettingTypeChoice2>(setting);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain, setting);
  EXPECT_EQ(plain->id->id, "lineName");
  // The record belongs to a sibling kind, so the result is an empty handle rather than an error.
  EXPECT_FALSE(as<SettingTypeChoice1>(setting));
  EXPECT_TRUE(isa<AstNode>(setting));
}

}  // namespace
}  // namespace orvalin::ast
