// The value records of name resolution: printed qids, definition flags, the
// setting-name invariant, and structural equality down to annotations.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "NamesTestSupport.h"
#include "core/cutil/CodeUnitOrder.h"
#include "core/dsl/Smart.h"
#include "core/dsl/Symbols.h"
#include "core/info/KelvaneDef.h"
#include "core/result/CompileResult.h"

using namespace orvalin;
using namespace orvalin::dsl;

namespace {

// Each call makes a separate object, so records built with it can be equal only if units are
// compared by value and not by pointer.
units::UnitPtr recordUnit(const std::string& name) { return std::make_shared<const units::UnitInfo>(name); }

TEST(Records, QidsPrintJoinedByAColonAndCompareExactly) {
  EXPECT_EQ(QID("Alpha", "Bravo").toString(), "Alpha:Bravo");
  EXPECT_EQ(QID("", "x").toString(), ":x");
  // Printed alike, yet different records.
  EXPECT_EQ(QID("a:b", "c").toString(), QID("a", "b:c").toString());
  // Printing loses where the prefix ends: both print as "a:b:c". The printed form therefore cannot
  // stand in for the record when two names are compared.
  EXPECT_FALSE(QID("a:b", "c") == QID("a", "b:c"));
  EXPECT_FALSE(QID("alpha", "x") == QID("Alpha", "x"));
}

TEST(Records, DefinitionKindsFollowTheExactTypeName) {
  struct Case {
    std::string ttype;
    bool behavior, sensor;
  };
  // A different letter case or one trailing space is enough to lose the behavior flag, and a type
  // that is neither kind sets neither flag.
  const std::vector<Case> cases = {
      {"Kelvane:BehaviorType", true, false},   {"kelvane:behaviortype", false, false},
      {"Kelvane:BehaviorType ", false, false}, {"Kelvane:SensorType", false, true},
      {"Kelvane:DataUriType", false, false},
  };
  for (const Case& c : cases) {
    const info::KelvaneDef d(QID("M", "N"), c.ttype);
    EXPECT_EQ(d.isBehavior(), c.behavior) << c.ttype;
    EXPECT_EQ(d.isSensor(), c.sensor) << c.ttype;
  }
}

TEST(Records, EqualRecordsHashAlike) {
  const info::KelvaneDef d1(QID("M", "N"), "Kelvane:SensorType", "meter");
  const info::KelvaneDef d2(QID("M", "N"), "Kelvane:SensorType", "meter");
  EXPECT_TRUE(d1 == d2);
  // Equal records must hash alike to work as keys of hashed containers. Unequal ones are checked
  // with == only, because different records may share a hash.
  EXPECT_EQ(d1.hash(), d2.hash());
  EXPECT_FALSE(d1 == info::KelvaneDef(QID("M", "N"), "Kelvane:SensorType"));
  const info::SymbolAndUnitInfo s1("speed", units::UnitInfo("knot"), "Helm:GoToWaypoint.speed");
  const info::SymbolAndUnitInfo s2("speed", units::UnitInfo("knot"), "Helm:GoToWaypoint.speed");
  EXPECT_EQ(s1.hash(), s2.hash());
  // The full id is part of the comparison, so the same symbol and unit without it make a different
  // record.
  EXPECT_FALSE(s1 == info::SymbolAndUnitInfo("speed", units::UnitInfo("knot")));
}

TEST(Records, CandidatesSortByUtf16CodeUnits) {
  // U+E000 is one unit above the surrogates that encode the fish U+1F41F,
  // while its UTF-8 bytes come first.
  std::vector<std::string> texts = {"b", "\xEE\x80\x80", "\xF0\x9F\x90\x9F", "B", "ab", "a", ""};
  cutil::sortByCodeUnits(texts);
  // In UTF-16 the fish is D83D DC1F, and D83D is below E000, so it sorts first. By UTF-8 bytes the
  // order would be reversed, since EE is below F0.
  EXPECT_EQ(texts, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xF0\x9F\x90\x9F", "\xEE\x80\x80"}));
  // Sorting needs a strict order, in which no text is less than itself.
  EXPECT_FALSE(cutil::codeUnitLess("a", "a"));
  // A text sorts before any longer text it begins. The literal is split because "a" is a
  // hexadecimal digit and would otherwise be read as part of the \x9F escape.
  EXPECT_TRUE(cutil::codeUnitLess("\xF0\x9F\x90\x9F",
                                  "\xF0\x9F\x90\x9F"
                                  "a"));
}

TEST(Records, ASettingNameNeverHoldsADot) {
  EXPECT_NO_THROW(info::SymbolAndUnitInfo("speed", units::UnitInfo("meter")));
  // The constructor itself refuses the name, so no record with a dotted symbol can come into being
  // this way. The full id passed as third argument may hold dots, as in "Helm:GoToWaypoint.speed".
  EXPECT_THROW(info::SymbolAndUnitInfo("limits.speed", units::UnitInfo("meter")), std::invalid_argument);
}

TEST(Records, SymbolEntriesDifferByTheirDefinitionAnnotation) {
  const auto src = makeSource("mission M { arguments { x = true } }", "t");
  const auto top = namestest::parseOk("mission M { arguments { x = true } }");
  const auto def = (*ast::as<ast::MissionType>(top->missionElem)->defineArgs)->args.at(0);
  const auto smart = std::make_shared<SmartDefineArg>(*def, false, " in mission `M`");
  // Only this annotation is attached to a source. sameSmart has equal fields but stays unattached,
  // which makes the pair differ in nothing but the source.
  src->addSmart(smart);
  const auto sameSmart = std::make_shared<const SmartDefineArg>(*def, false, " in mission `M`");

  const SymbolEntry plain(QID("M", "x"), recordUnit("meter"), false, std::nullopt, nullptr);
  const SymbolEntry annotated(QID("M", "x"), recordUnit("meter"), false, std::nullopt, smart);
  EXPECT_FALSE(plain == annotated);
  // Annotations compare by their fields, not by their source.
  EXPECT_TRUE(annotated == SymbolEntry(QID("M", "x"), recordUnit("meter"), false, std::nullopt, sameSmart));
  EXPECT_EQ(annotated.hash(),
            SymbolEntry(QID("M", "x"), recordUnit("meter"), false, std::nullopt, sameSmart).hash());
  // Each of these two changes a single field against plain, first the unit and then the output
  // flag, so either one alone must make entries unequal.
  EXPECT_FALSE(plain == SymbolEntry(QID("M", "x"), recordUnit("second"), false, std::nullopt, nullptr));
  EXPECT_FALSE(plain == SymbolEntry(QID("M", "x"), recordUnit("meter"), true, std::nullopt, nullptr));
}

TEST(Records, CompileSuccessesCompareTheirValidationInfoByValue) {
  // Builds a new table and a new entry on each call, so two results for "x" share no pointers and
  // can match only by content.
  const auto symbols = [](const std::string& name) {
    auto s = std::make_shared<Symbols>();
    s->settings[name] = std::make_shared<const SymbolEntry>(QID("M", name), recordUnit("meter"), false,
                                                            std::nullopt, nullptr);
    return s;
  };
  // The first two arguments are null and the remaining text is the same each time, so the symbols
  // alone decide whether two results are equal.
  const auto success = [](std::shared_ptr<Symbols> s) {
    return core::CompileResultSuccess(nullptr, nullptr, std::make_shared<const AstValidationInfo>("M", s),
                                      "<xml/>");
  };
  EXPECT_TRUE(success(symbols("x")) == success(symbols("x")));
  EXPECT_EQ(success(symbols("x")).hash(), success(symbols("x")).hash());
  EXPECT_FALSE(success(symbols("x")) == success(symbols("y")));
}

}  // namespace
