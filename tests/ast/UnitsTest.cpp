// Unit information: the JSON table reader, effective base units, the
// predefined values and the text form.
#include <gtest/gtest.h>

#include <map>

#include "core/parsing/ast/Units.h"

namespace orvalin::units {
namespace {

// The escapes switch the text to red and then back to the default colour. The tests compare the
// entire output with this string, so a failed parse must print it exactly once, whatever was wrong
// with the table.
const char* const kRedLine = "\x1b[31mcannot parse string for `List[UnitInfo]`\x1b[39m\n";

// Returns the units and hands the printed text back through out. The parse has to sit between the
// two capture calls: the first starts redirecting standard output, the second ends that and
// returns what was collected, so each case sees only its own output.
std::vector<UnitInfo> parseCapturing(const std::string& text, std::string& out) {
  ::testing::internal::CaptureStdout();
  auto units = UnitInfo::parseJsonString(text);
  out = ::testing::internal::GetCapturedStdout();
  return units;
}

// Only the base unit is lower-cased: "Ratio" becomes "ratio" while the name "Meter" keeps its
// capital. An optional member set to null equals one left out, and an unrecognised member is
// ignored whatever its type. A successful parse prints nothing, even for an empty table.
TEST(UnitJson, ValidTables) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<UnitInfo> units;
  } cases[] = {
      {"empty table", "[]", {}},
      {"base unit lower-cased, abbreviation kept",
       R"([{"name": "percent", "baseUnit": "Ratio", "abbreviation": "%"}])",
       {UnitInfo("percent", "ratio", "%")}},
      {"with position",
       R"([{"name": "percent", "baseUnit": "ratio", "abbreviation": "%",
            "position": {"line": 207, "col": 19}}])",
       {UnitInfo("percent", "ratio", "%", core::Position(207, 19))}},
      {"null members are absent",
       R"([{"name": "Meter", "baseUnit": null, "abbreviation": null, "position": null}])",
       {UnitInfo("Meter")}},
      {"other members are not read", R"([{"name": "knot", "unit": 5, "comment": [1]}])", {UnitInfo("knot")}},
      {"member order does not matter, array order kept",
       R"([{"abbreviation": "m", "name": "meter"}, {"baseUnit": "METER", "name": "km"}])",
       {UnitInfo("meter", std::nullopt, "m"), UnitInfo("km", "meter")}},
  };
  for (const auto& c : cases) {
    std::string out;
    const auto units = parseCapturing(c.text, out);
    EXPECT_EQ(units, c.units) << c.name;
    EXPECT_EQ(out, "") << c.name;
  }
}

// Parsing is all or nothing: one bad element discards the valid ones before and after it. Null is
// accepted for optional members but not for the name, and a wrong type is an error in either. The
// oversized line number is 2^32 + 1, which would turn into 1 if it were cut to 32 bits, so the
// range has to be checked before narrowing.
TEST(UnitJson, MalformedTablesGiveNothingAndTheRedLine) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"object, not array", "{}"},
      {"not JSON", "[{\"name\": \"a\""},
      {"empty text", ""},
      {"string", "\"units\""},
      {"element not an object", "[1]"},
      {"missing name among valid units", R"([{"name": "a"}, {"baseUnit": "b"}, {"name": "c"}])"},
      {"name null", R"([{"name": null}])"},
      {"name a number", R"([{"name": 5}])"},
      {"base unit a number", R"([{"name": "a"}, {"name": "b", "baseUnit": 3}])"},
      {"abbreviation a boolean", R"([{"name": "a", "abbreviation": true}])"},
      {"position not an object", R"([{"name": "a", "position": 5}])"},
      {"position without col", R"([{"name": "a", "position": {"line": 1}}])"},
      {"position line a string", R"([{"name": "a", "position": {"line": "1", "col": 2}}])"},
      {"position beyond 32 bits", R"([{"name": "a", "position": {"line": 4294967297, "col": 2}}])"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(parseCapturing(c.text, out).empty()) << c.name;
    EXPECT_EQ(out, kRedLine) << c.name;
  }
}

// The base unit a table gives: its own, else the table entry's, else the name.
class EffectiveBaseUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is static, so the resolver lambda can use it without a capture and it outlives
    // every fixture. Its lookup is case-sensitive: "Enum" is found, "enum" and "ENUM" are not.
    static const std::map<std::string, UnitInfo> table{
        {"percent", UnitInfo("percent", "ratio", "%")},
        {"flag", UnitInfo("flag", "bool")},
        {"Enum", UnitInfo("Enum")},
        {"level", UnitInfo("level", "enum")},
        {"broken", UnitInfo("broken", "a.b")},
    };
    bases_ = UnitBases::ofResolver([](const std::string& name) -> std::optional<UnitInfo> {
      const auto it = table.find(name);
      if (it == table.end()) return std::nullopt;
      return it->second;
    });
  }
  // The base is worked out as an id, so it is turned back into its name to compare with the text
  // in the cases.
  std::string baseOf(const UnitInfo& unit) const { return nameOfId(unit.baseIdIn(bases_.get())); }
  std::shared_ptr<const UnitBases> bases_;
};

// "level" has no base of its own, the table gives "enum", and that in turn becomes "count". "enum"
// and "none" are replaced in any letter case, as "NoNe" shows, but other bases keep their
// spelling: "Ratio" stays capitalised because lower-casing happens in the JSON reader, not here.
// isUnknown goes by the unit's exact name, so "NONE" is not unknown although its base is
// "unknownUnits".
TEST_F(EffectiveBaseUnit, Table) {
  struct Case {
    UnitInfo unit;
    std::string base;
    bool unknown;
  } cases[] = {
      {UnitInfo("enum"), "count", false},
      {UnitInfo("Enum"), "count", false},
      {UnitInfo("ENUM"), "count", false},
      {UnitInfo("level"), "count", false},
      {UnitInfo("none"), "unknownUnits", true},
      {UnitInfo("NONE"), "unknownUnits", false},
      {UnitInfo("unknownUnits"), "unknownUnits", true},
      {UnitInfo("percent"), "ratio", false},
      {UnitInfo("percent", "Ratio"), "Ratio", false},
      {UnitInfo("meter_per_second"), "meter_per_second", false},
      {UnitInfo("flag"), "bool", false},
      {UnitInfo("x", "NoNe"), "unknownUnits", false},
      {*CountUnitInfo(), "count", false},
      {*BooleanUnitInfo(), "bool", false},
  };
  for (const auto& c : cases) {
    const std::string& n = c.unit.toString();
    EXPECT_EQ(baseOf(c.unit), c.base) << n;
    EXPECT_EQ(c.unit.isUnknown(), c.unknown) << n;
  }
}

// A base containing a dot is rejected whichever way it arrives: "broken" gets it from the table,
// "x" carries it itself.
TEST_F(EffectiveBaseUnit, DottedCandidateIsABrokenInvariant) {
  EXPECT_THROW(baseOf(UnitInfo("broken")), std::logic_error);
  EXPECT_THROW(baseOf(UnitInfo("x", "a.b")), std::logic_error);
}

TEST(Units, NoUnitTable) {
  // A unit with a base of its own needs no table...
  EXPECT_EQ(nameOfId(UnitInfo("m", "meter").baseIdIn(nullptr)), "meter");
  // ...but a lookup needs one.
  EXPECT_THROW(UnitInfo("meter").baseIdIn(nullptr), std::logic_error);
}

TEST(Units, PredefinedValuesAreOrdinaryValues) {
  EXPECT_EQ(UnitInfo("count"), *CountUnitInfo());
  EXPECT_EQ(UnitInfo("bool"), *BooleanUnitInfo());
  EXPECT_EQ(UnitInfo("bool").hash(), BooleanUnitInfo()->hash());
  // Equality compares the stored fields, not the effective base. A "bool" whose base is given as
  // "bool" therefore differs from the predefined one, which has no base, although both resolve to
  // "bool".
  EXPECT_NE(UnitInfo("bool", "bool"), *BooleanUnitInfo());
  // Compares pointers, not values: repeated calls must hand out the same shared object.
  EXPECT_EQ(UnknownUnitInfo().get(), UnknownUnitInfo().get());
  struct Case {
    const UnitPtr& unit;
    const char* name;
  } cases[] = {{UnknownUnitInfo(), "unknownUnits"},
               {BooleanUnitInfo(), "bool"},
               {CountUnitInfo(), "count"},
               {SecondUnitInfo(), "second"},
               {StringUnitInfo(), "string"}};
  for (const auto& c : cases) {
    EXPECT_EQ(*c.unit, UnitInfo(c.name)) << c.name;
  }
}

// An optional field prints as Some(...) or None, so an absent abbreviation cannot be mistaken for
// an empty one. Fields are joined by commas without spaces, including inside the nested position.
TEST(Units, TextForm) {
  EXPECT_EQ(UnitInfo("percent", "ratio", "%", core::Position(207, 19)).toString(),
            "UnitInfo(percent,Some(ratio),Some(%),Some(Position(207,19)))");
  EXPECT_EQ(BooleanUnitInfo()->toString(), "UnitInfo(bool,None,None,None)");
}

}  // namespace
}  // namespace orvalin::units
