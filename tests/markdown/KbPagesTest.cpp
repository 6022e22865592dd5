// The knowledge-base page bodies, compared as whole texts on small tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkCheck.h"
#include "cli/MarkdownKbPages.h"

using namespace orvalin;
using cli::kbpages::behaviorMarkdown;
using cli::kbpages::unitsMarkdown;
using cli::kbpages::universalsMarkdown;

namespace {

// Builds an element that varies only in what the page cases need. The id is the same each time and
// appears in no expected text. Leaving the description as nullopt means no fenced block, which
// differs from a blank description: that one still gets a fence. The default unit matches the one
// written in kA.
info::ElementURI element(std::string name, std::string type,
                         std::optional<std::string> description = std::nullopt, std::string unit = "METER") {
  info::ElementURI e;
  e.elementType = std::move(type);
  e.id = "ID";
  e.name = std::move(name);
  e.description = std::move(description);
  e.unitId = std::move(unit);
  return e;
}

// Frames the expected behavior page around its two sections. The names Omega and Orbit are fixed
// here and must stay the same as the arguments in the Body test. The caller passes each section
// complete, including "(_None_)" for a section without elements, since nothing is filled in here.
std::string page(const std::string& settings, const std::string& outputs) {
  return "# Orbit\n\nBehavior in module: `Omega`\n\n## Settings\n\n" + settings +
         "\n\n## Output Settings\n\n" + outputs + "\n\n";
}

// One input and the full text expected for it. The name becomes part of the test's name, so it
// must be unique within the suite and hold only characters that GoogleTest accepts there.
struct BehaviorCase {
  const char* name;
  // Given in input order, which matters when two names are equal: the page has to keep that order.
  std::vector<info::ElementURI> elements;
  std::string expected;
};

// Carries no state of its own; it only ties the parameter type to the suite.
class BehaviorPage : public ::testing::TestWithParam<BehaviorCase> {};

// Compares whole texts, so a change of a single blank line in the page body fails every case that
// contains it.
TEST_P(BehaviorPage, Body) {
  EXPECT_EQ(behaviorMarkdown("Omega", "Orbit", GetParam().elements), GetParam().expected);
}

// The entry of a setting "a" with the default unit, up to the point where a description's fence
// would start. Cases with a description append the fence directly to it.
const std::string kA = "### a\n\n- Unit: `METER`\n- Type: `SettingURI`\n\n";

// Entries are joined by "\n\n---\n\n". An entry without a description already ends in an empty
// line, so three empty lines stand before the rule; one that ends in a closing fence has just one
// newline, which leaves two. In SortedCapitalsFirst the input b, a (SECOND), C, a (HERTZ) comes
// out as C, a (SECOND), a (HERTZ), b. The function at the end names each test after its case
// instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, BehaviorPage,
    ::testing::Values(
        BehaviorCase{"NoElements", {}, page("(_None_)", "(_None_)")},
        // Sorted by name, capitals first; the sort is stable for equal names.
        BehaviorCase{"SortedCapitalsFirst",
                     {element("b", "SettingURI"), element("a", "ConfigURI", std::nullopt, "SECOND"),
                      element("C", "DataURI"), element("a", "SettingURI", std::nullopt, "HERTZ")},
                     page("### C\n\n- Unit: `METER`\n- Type: `DataURI`\n\n"
                          "\n\n---\n\n"
                          "### a\n\n- Unit: `SECOND`\n- Type: `ConfigURI`\n\n"
                          "\n\n---\n\n"
                          "### a\n\n- Unit: `HERTZ`\n- Type: `SettingURI`\n\n"
                          "\n\n---\n\n"
                          "### b\n\n- Unit: `METER`\n- Type: `SettingURI`\n\n",
                          "(_None_)")},
        // Only "OutputURI" exactly is an output.
        BehaviorCase{"OutputsApart",
                     {element("z", "OutputURI"), element("y", "outputuri"), element("a", "SettingURI")},
                     page(kA + "\n\n---\n\n### y\n\n- Unit: `METER`\n- Type: `outputuri`\n\n",
                          "### z\n\n- Unit: `METER`\n- Type: `OutputURI`\n\n")},
        BehaviorCase{"OnlyOutputs",
                     {element("z", "OutputURI")},
                     page("(_None_)", "### z\n\n- Unit: `METER`\n- Type: `OutputURI`\n\n")},
        // After a description two empty lines stand before "---".
        BehaviorCase{
            "DescriptionFenced",
            {element("a", "SettingURI", "Depth to hold."), element("b", "SettingURI")},
            page(
                kA +
                    "```\nDepth to hold.\n```\n\n\n---\n\n### b\n\n- Unit: `METER`\n- Type: `SettingURI`\n\n",
                "(_None_)")},
        // Common indentation and blank lines at both ends go.
        BehaviorCase{"DescriptionReindented",
                     {element("a", "SettingURI", "\n\n    first\n      second\n\n")},
                     page(kA + "```\nfirst\n  second\n```\n", "(_None_)")},
        BehaviorCase{
            "DescriptionBlank", {element("a", "SettingURI", "   ")}, page(kA + "```\n\n```\n", "(_None_)")},
        // Inserted values are not margin-stripped: a table row stays as written.
        BehaviorCase{"DescriptionTableRowsKept",
                     {element("a", "SettingURI", "| mode | meaning |\n|| twice\n  | indented")},
                     page(kA + "```\n| mode | meaning |\n|| twice\n  | indented\n```\n", "(_None_)")},
        BehaviorCase{"NamesNotEscaped",
                     {element("a_*b*", "SettingURI", std::nullopt, "`x`")},
                     page("### a_*b*\n\n- Unit: ``x``\n- Type: `SettingURI`\n\n", "(_None_)")}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes the abbreviation before the base, because most cases give an abbreviation and fewer a
// base.
units::UnitInfo unit(std::string name, std::optional<std::string> abbreviation = std::nullopt,
                     std::optional<std::string> base = std::nullopt) {
  // The constructor wants the base before the abbreviation, the reverse of this helper's order.
  // Both are optional strings, so the compiler would not notice a swap.
  return units::UnitInfo(std::move(name), std::move(base), std::move(abbreviation));
}

// Frames the expected units page. The rows are passed without a final newline, as the text after
// them begins with one; with no rows at all, that newline leaves an empty line under the table's
// rule. The line of six blanks near the end is part of the expected output and must survive any
// editor that trims trailing blanks.
std::string unitsPage(const std::string& entries, const std::string& rows) {
  return "\n- [Units](#units)\n- [Abbreviations](#abbreviations)\n\n---\n\n## Units\n\n" + entries +
         "\n\n## Abbreviations\n\n Abbreviation | Name |\n ------------ | ---- |\n" + rows + "\n\n      \n\n";
}

// Spells the page out without unitsPage and entry, so a mistake in those helpers cannot hide here.
// The table lists meter first, yet centimeter leads both the entries and the rows. Its base name
// alone yields two links: "Base Unit" on centimeter and "Derived" on meter.
TEST(UnitsPage, MeterAndCentimeterWholePage) {
  EXPECT_EQ(unitsMarkdown({unit("meter", "m"), unit("centimeter", "cm", "meter")}),
            "\n"
            "- [Units](#units)\n"
            "- [Abbreviations](#abbreviations)\n"
            "\n"
            "---\n"
            "\n"
            "## Units\n"
            "\n"
            "### centimeter\n"
            "\n"
            "- ID: `centimeter`\n"
            "- Abbreviation: `cm`\n"
            "- Base Unit: [`meter`](#meter)\n"
            "\n"
            "### meter\n"
            "\n"
            "- ID: `meter`\n"
            "- Abbreviation: `m`\n"
            "- Derived:\n"
            "    - [`centimeter`](#centimeter)\n"
            "\n"
            "\n"
            "\n"
            "## Abbreviations\n"
            "\n"
            " Abbreviation | Name |\n"
            " ------------ | ---- |\n"
            " `cm` | [`centimeter`](#centimeter)\n"
            " `m` | [`meter`](#meter)\n"
            "\n"
            "      \n"
            "\n");
}

// A link shows the unit's name as written but targets the lower-case anchor, so MilliZeta is
// reached by #millizeta. The final check parses the page and derives the anchors from its real
// headings, so it does not rest on the strings above it. One page is enough for it, since these
// links are all fragments within the same page.
TEST(UnitsPage, LinksUseTheAnchorsOfMixedCaseHeadings) {
  const std::string page = unitsMarkdown({unit("Zeta", "Z"), unit("MilliZeta", "mZ", "Zeta")});
  EXPECT_NE(page.find("- Base Unit: [`Zeta`](#zeta)\n"), std::string::npos) << page;
  EXPECT_NE(page.find("    - [`MilliZeta`](#millizeta)\n"), std::string::npos) << page;
  EXPECT_EQ(mdtest::checkLinks({{"odefs/Units.md", page}}), std::vector<std::string>{});
}

// One unit table and the full page expected for it, named under the same rules as BehaviorCase.
struct UnitsCase {
  const char* name;
  // The order counts: units that share an abbreviation keep it in the abbreviation rows, although
  // the entries are sorted by name.
  std::vector<units::UnitInfo> table;
  std::string expected;
};

// The instantiation's prefix makes this suite "Cases/UnitsPage", which keeps it apart from the
// plain UnitsPage tests above.
class UnitsPage : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(UnitsPage, Body) { EXPECT_EQ(unitsMarkdown(GetParam().table), GetParam().expected); }

// Expected entry of one unit. The extra lines must each end in a newline, and the caller puts "\n"
// between entries to get the empty line. A "Derived" list brings an empty line of its own, so two
// empty lines follow it when another entry comes next.
std::string entry(const std::string& name, const std::string& extra = "") {
  return "### " + name + "\n\n- ID: `" + name + "`\n" + extra;
}

// Entries and rows are sorted by different rules, so most cases check both. With zed, Zeta and
// alpha all abbreviated "x", the entries run Zeta, alpha, zed while the rows stay zed, Zeta,
// alpha. In NoAbbreviationFirst the two units share one row label, but only the empty abbreviation
// gets a line in its entry; the absent one gets none. In AbbreviationsIgnoreCase a plain byte
// order would put "Pa" before "m".
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitsPage,
    ::testing::Values(
        UnitsCase{"Empty", {}, unitsPage("", "")},
        // Entries by name with capitals first; rows of one abbreviation in table order.
        UnitsCase{"SharedAbbreviationTableOrder",
                  {unit("zed", "x"), unit("Zeta", "x"), unit("alpha", "x")},
                  unitsPage(entry("Zeta", "- Abbreviation: `x`\n") + "\n" +
                                entry("alpha", "- Abbreviation: `x`\n") + "\n" +
                                entry("zed", "- Abbreviation: `x`\n"),
                            " `x` | [`zed`](#zed)\n `x` | [`Zeta`](#zeta)\n `x` | [`alpha`](#alpha)")},
        // Absent and empty abbreviations share the "(no abbrev)" rows, which come first.
        UnitsCase{"NoAbbreviationFirst",
                  {unit("second", "s"), unit("none"), unit("enum", "")},
                  unitsPage(entry("enum", "- Abbreviation: ``\n") + "\n" + entry("none") + "\n" +
                                entry("second", "- Abbreviation: `s`\n"),
                            " `(no abbrev)` | [`none`](#none)\n `(no abbrev)` | [`enum`](#enum)\n"
                            " `s` | [`second`](#second)")},
        // Abbreviations sort ignoring letter case.
        UnitsCase{
            "AbbreviationsIgnoreCase",
            {unit("second", "s"), unit("pascal", "Pa"), unit("meter", "m")},
            unitsPage(entry("meter", "- Abbreviation: `m`\n") + "\n" +
                          entry("pascal", "- Abbreviation: `Pa`\n") + "\n" +
                          entry("second", "- Abbreviation: `s`\n"),
                      " `m` | [`meter`](#meter)\n `Pa` | [`pascal`](#pascal)\n `s` | [`second`](#second)")},
        // A base unit missing from the table still gets its line; derived units
        // are listed in name order under exactly their base's name.
        UnitsCase{
            "DerivedAndMissingBase",
            {unit("hour", "h", "second"), unit("second", "s"), unit("minute", "min", "second"),
             unit("knot", "kn", "Meter_per_second")},
            unitsPage(
                entry("hour", "- Abbreviation: `h`\n- Base Unit: [`second`](#second)\n") + "\n" +
                    entry("knot",
                          "- Abbreviation: `kn`\n- Base Unit: [`Meter_per_second`](#meter_per_second)\n") +
                    "\n" + entry("minute", "- Abbreviation: `min`\n- Base Unit: [`second`](#second)\n") +
                    "\n" +
                    entry("second",
                          "- Abbreviation: `s`\n- Derived:\n    - [`hour`](#hour)\n"
                          "    - [`minute`](#minute)\n\n"),
                " `h` | [`hour`](#hour)\n `kn` | [`knot`](#knot)\n `min` | [`minute`](#minute)\n"
                " `s` | [`second`](#second)")},
        // Values are inserted as written: no margin strip. In the table a "|"
        // would end its cell, so there it is escaped.
        UnitsCase{"BarValuesKept",
                  {unit("|bar", "|b")},
                  unitsPage(entry("|bar", "- Abbreviation: `|b`\n"), " `\\|b` | [`\\|bar`](#\\|bar)")},
        UnitsCase{
            "BarInTableCellsEscaped",
            {unit("pi|pe", "p|p"), unit("tick", "t|", "pi|pe")},
            unitsPage(entry("pi|pe", "- Abbreviation: `p|p`\n- Derived:\n    - [`tick`](#tick)\n\n") + "\n" +
                          entry("tick", "- Abbreviation: `t|`\n- Base Unit: [`pi|pe`](#pi|pe)\n"),
                      " `p\\|p` | [`pi\\|pe`](#pi\\|pe)\n `t\\|` | [`tick`](#tick)")}),
    [](const auto& info) { return std::string(info.param.name); });

// The sort is by byte value: the capital A comes before d, and "|" after the letters. Both "depth"
// entries stay, each with its own heading.
TEST(UniversalsPage, SortedDuplicatesKept) {
  EXPECT_EQ(universalsMarkdown({"depth", "Altitude", "depth", "|x"}),
            "# Universals\n\n"
            "### Altitude\n\n- ID: `Universal:Altitude`\n\n"
            "### depth\n\n- ID: `Universal:depth`\n\n"
            "### depth\n\n- ID: `Universal:depth`\n\n"
            "### |x\n\n- ID: `Universal:|x`\n"
            "\n\n");
}

// Without entries the title's empty line and the closing two newlines meet, which gives the four
// newlines in a row.
TEST(UniversalsPage, Empty) { EXPECT_EQ(universalsMarkdown({}), "# Universals\n\n\n\n"); }

}  // namespace
