// The Markdown hover text of every annotation kind, byte for byte, and the
// documentation links.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "NamesTestSupport.h"
#include "core/dsl/DocLinks.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Smart.h"
#include "core/info/BaseInfo.h"

using namespace orvalin;
using namespace orvalin::dsl;
using namespace orvalin::namestest;

namespace {

// Spelled out rather than taken from docBase(), so a changed base fails the first test here, along
// with the other tests whose expected links are built from this constant.
const std::string kBase = "https://docs.skarvo.example/internal/skarvo-mission-doc";

// The index is the character offset at which the text begins in the source the annotation is later
// attached to: in `syslog info "hello"`, "info" begins at 7. The two outer strings stay empty.
ast::Terminal token(int32_t index, std::string text) { return ast::Terminal("", index, std::move(text), ""); }

TEST(DocLinks, EveryLinkStartsAtTheDocumentationBase) {
  EXPECT_EQ(docBase(), kBase);
  struct Case {
    std::string link, expected;
  };
  // Each colon of a behavior id becomes a slash, so "a::b" gives "a//b", but trailing colons are
  // dropped and "Module:Name::" links like "Module:Name". Path parts keep their letter case, while
  // the anchor after # is lower-cased: "arrivalRadius" becomes "#arrivalradius".
  const std::vector<Case> cases = {
      {DocLinks::behavior("Module:Name"), kBase + "/behaviors/Module/Name/"},
      {DocLinks::behavior("Module:Name::"), kBase + "/behaviors/Module/Name/"},
      {DocLinks::behavior("a::b"), kBase + "/behaviors/a//b/"},
      {DocLinks::behaviorSetting("Helm:GoToWaypoint", "arrivalRadius"),
       kBase + "/behaviors/Helm/GoToWaypoint/#arrivalradius"},
      {DocLinks::keyword("outputarg"), kBase + "/kelvane/kw/#outputarg"},
      {DocLinks::unit("Meter_Per_Second"), kBase + "/odefs/Units/#meter_per_second"},
      {DocLinks::universal("Battery_Charge"), kBase + "/odefs/Universals/#battery_charge"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.link, c.expected);
}

TEST(KeywordHover, DocumentationFromTheTableInAnyLetterCase) {
  struct Case {
    std::string written, expected;
  };
  // The code block repeats the keyword as written, while the anchor is lower-cased, so "OutputArg"
  // links to "#outputarg". A keyword with only the placeholder text still gets its link.
  const std::vector<Case> cases = {
      {"BEHAVIOR",
       "```orvalin\nBEHAVIOR\n```\nRefers to a compiled behavior in the SKARVO.\n\n---\n\n"
       "More info: <" +
           kBase + "/kelvane/kw/#behavior>"},
      {"OutputArg",
       "```orvalin\nOutputArg\n```\nSets the value for an output parameter from a behavior output\n\n---\n\n"
       "More info: <" +
           kBase + "/kelvane/kw/#outputarg>"},
      {"timeout",
       "```orvalin\ntimeout\n```\n(TODO: brief description of this construct)\n\n---\n\n"
       "More info: <" +
           kBase + "/kelvane/kw/#timeout>"},
  };
  for (const Case& c : cases) {
    // The source consists of the keyword alone, so a token at offset 0 covers it exactly.
    const auto src = makeSource(c.written, "t");
    src->addSmartKeyword(token(0, c.written));
    EXPECT_EQ(src->smarts().back()->getMarkdown(), c.expected);
  }
}

// Each keyword the table documents hovers to its own row, whichever rows
// share a beginning ("output", "outputArg"); one it does not document, to
// the placeholder.
TEST(KeywordHover, EachDocumentedKeywordShowsItsOwnRow) {
  const auto& rows = info::BaseInfo::getKelvaneMeta().keywordDocs;
  // With an empty table the loop below would pass without checking a single row.
  ASSERT_FALSE(rows.empty());
  auto docOf = [](const std::string& written) {
    const auto src = makeSource(written, "t");
    src->addSmartKeyword(token(0, written));
    const std::string md = src->smarts().back()->getMarkdown();
    // The opening fence reads "```orvalin", so the first "```" directly followed by a line break
    // is the closing one; 4 is the length of that match. For "BEHAVIOR" the match is at 20 and the
    // description starts at 24. It runs up to the blank line before the rule.
    const size_t start = md.find("```\n") + 4;
    return md.substr(start, md.find("\n\n---") - start);
  };
  for (const info::KeywordDoc& row : rows) {
    std::string lower = row.keyword;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(docOf(row.keyword), row.doc) << row.keyword;
    EXPECT_EQ(docOf(lower), row.doc) << lower;
  }
  EXPECT_EQ(docOf("readData"), "(TODO: brief description of this construct)");
}

// Adds nothing to the base fixture, from which the tests take kb_, but gives them a suite name of
// their own for the macro below.
class Hover : public BothProviders {};
NAMES_BOTH_PROVIDERS(Hover);

// The tests reach into this text by position, so its order matters: x is argument 0, the aggregate
// is choice 0, the behavior is choice 1, and the behavior's settings 0 to 4 run from speed to
// Pilot:Abort. `run in sequence` does not count as a setting.
constexpr std::string_view kMission = R"(mission M {
  arguments {
    x = 1 m '''
        Depth to hold.
          Indented line.
        '''
    y = x
  }
  output { done = false }
  aggregate {
    run in sequence
  }
  behavior Helm:GoToWaypoint {
    run in sequence
    set speed = 1 m/s
    nosuch "value"
    Universal:depth "a"
    Helm:GoToWaypoint.arrived "b"
    Pilot:Abort "c"
  }
})";

TEST_P(Hover, MissionElementsDefinitionsBehaviorsAndReferences) {
  const auto src = makeSource(std::string(kMission), "M.orvalin");
  const auto top = parseOk(kMission);
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto agg = ast::as<ast::MATypeChoiceAggregate>(m->choices.at(0))->aggregateType;
  const auto b = ast::as<ast::MATypeChoiceBehavior>(m->choices.at(1))->behavior;
  // Settings come in two node types, with and without `set`, and both carry an identifier. The
  // cast gives null for the other type, which is what the condition relies on.
  const auto entry = [&](size_t i) {
    const auto s = b->block->settings.at(i);
    if (const auto set = ast::as<ast::SettingTypeChoice1set>(s)) return set->id;
    return ast::as<ast::SettingTypeChoice2>(s)->id;
  };

  NameResolver nr(kb_);
  // The mission has to be entered before its names are added, since the open namespace supplies
  // the "in mission `M`" of their hover text.
  nr.enterNamespace(m);
  const auto& args = (*m->defineArgs)->args;
  const auto& outs = (*m->defineOutput)->args;
  // Given the AST node and the source, this also appends a definition annotation to src. x comes
  // first and done second, which fixes their places 0 and 1 for the checks at the end. y is never
  // added, yet the mission hover counts two arguments because it reads the AST.
  nr.addDefineArg("x", std::make_shared<const units::UnitInfo>("meter"), false, std::nullopt, args.at(0),
                  src);
  nr.addDefineArg("done", units::BooleanUnitInfo(), true, std::nullopt, outs.at(0), src);
  // The setting annotations below receive only this node and an identifier, so the description and
  // unit of speed have to be reachable through the node.
  b->resolvedBehavior = nr.resolveBehavior("Helm:GoToWaypoint").value();

  // The description is left out of the code block and follows after a rule. Its common indentation
  // of 8 spaces is removed, so the line indented by 10 keeps 2.
  const std::string xDefinition =
      "- Argument in mission `M`\n- File: `M.orvalin`\n\n---\n\n```orvalin\nx = 1 m\n```"
      "\n---\n\nDepth to hold.\n  Indented line.";
  struct Case {
    std::shared_ptr<Smart> smart;
    std::string expected;
  };
  // The prefix decides the form of an external name: Universal gives a link, a behavior element
  // its description and unit, another definition a plain remark, and an empty prefix the code
  // block alone. An unknown setting such as nosuch still renders, with an empty description and
  // "(no unit)". An entry without a definition annotation falls back to the token's own text,
  // "mis".
  const std::vector<Case> cases = {
      {std::make_shared<SmartMissionElem>(m),
       "Mission\n- File: `M.orvalin`\n- Arguments: 2\n- Output variables: 1\n\n---\n\n"
       "```orvalin\nmission M\n```"},
      {std::make_shared<SmartMissionElem>(agg),
       "Aggregate\n- File: `M.orvalin`\n- Arguments: 0\n- Output variables: 0\n\n---\n\n"
       "```orvalin\naggregate\n```"},
      {std::make_shared<SmartBehavior>(b),
       "Invoked behavior\n- File: M.orvalin\n- Settings: 5\n\n---\n\nMore info: <" + kBase +
           "/behaviors/Helm/GoToWaypoint/>\n```orvalin\nbehavior Helm:GoToWaypoint\n```"},
      {std::make_shared<SmartBehaviorSetting>(b, entry(0)),
       "`speed`: `SettingURI` in behavior `Helm:GoToWaypoint`\n\n---\n\nCommanded speed through the "
       "water.\n\n---\n\nUnit: METER_PER_SECOND\n\n---\n\nMore info: <" +
           kBase + "/behaviors/Helm/GoToWaypoint/#speed>\n```orvalin\nspeed\n```"},
      {std::make_shared<SmartBehaviorSetting>(b, entry(1)),
       "`nosuch`: `setting` in behavior `Helm:GoToWaypoint`\n\n---\n\n\n\n---\n\nUnit: (no unit)\n\n---\n\n"
       "More info: <" +
           kBase + "/behaviors/Helm/GoToWaypoint/#nosuch>\n```orvalin\nnosuch\n```"},
      // The use of a definition shows the definition.
      {std::make_shared<SmartWithDefinition>(token(0, "x"), nr.resolveId("x").value()), xDefinition},
      {std::make_shared<SmartWithDefinition>(
           token(0, "mis"), std::make_shared<const SymbolEntry>(QID("M", "z"), units::UnknownUnitInfo(),
                                                                false, std::nullopt, nullptr)),
       "mis"},
      {std::make_shared<SmartExternalDef>(entry(2), QID("Universal", "depth")),
       "```orvalin\nUniversal:depth\n```\n\n---\n\nMore info: <" + kBase + "/odefs/Universals/#depth>"},
      {std::make_shared<SmartExternalDef>(entry(3), QID("Helm", "GoToWaypoint.arrived")),
       "```orvalin\nHelm:GoToWaypoint.arrived\n```\n`arrived`: OutputURI\n\n---\n\nTrue once the waypoint "
       "is reached.\n\n---\n\nUnit: BOOL"},
      {std::make_shared<SmartExternalDef>(entry(4), QID("Pilot", "Abort")),
       "```orvalin\nPilot:Abort\n```\nTODO: other SmartExternalDef: `Pilot:Abort`"},
      {std::make_shared<SmartExternalDef>(entry(1), QID("", "nosuch")), "```orvalin\nnosuch\n```\n"},
  };
  for (const Case& c : cases) {
    // Attaching comes first because an annotation without a source throws when rendered. New ones
    // go to the end of the list, so places 0 and 1 stay with the definitions.
    src->addSmart(c.smart);
    EXPECT_EQ(c.smart->getMarkdown(), c.expected) << c.smart->kindName();
  }
  // The recorded definitions' own annotations.
  EXPECT_EQ(src->smarts().at(0)->getMarkdown(), xDefinition);
  // done has no description, so its text ends with the code block and no second rule follows.
  EXPECT_EQ(src->smarts().at(1)->getMarkdown(),
            "- Output in mission `M`\n- File: `M.orvalin`\n\n---\n\n```orvalin\ndone = false\n```");
}

TEST_P(Hover, ADefinitionOfAnInsertedMissionNamesItsOwnFileAfterItsCompileIsGone) {
  // Declared outside the block so that it outlives the source, the tree and the resolver made
  // inside. Whatever the hover needs later must be kept alive by the entry itself.
  SymbolEntryPtr entry;
  {
    constexpr std::string_view inner = "mission Lib {\n  arguments { depth = 5 m }\n}";
    const auto innerSrc =
        makeSource(std::string(inner), "lib/Lib", RootUriAndSourceUri("/w", "/w/lib/Lib.orvalin"));
    const auto top = parseOk(inner);
    const auto m = ast::as<ast::MissionType>(top->missionElem);
    NameResolver nr(kb_);
    nr.enterNamespace(m);
    nr.addDefineArg("depth", std::make_shared<const units::UnitInfo>("meter"), false, std::nullopt,
                    (*m->defineArgs)->args.at(0), innerSrc);
    // Symbols are keyed by their bare name, without the mission prefix.
    entry = nr.astValidationInfo().symbols->settings.at("depth");
  }
  // Only the entry is left of the inner compile.
  const auto outer = makeSource("depth", "Outer.orvalin");
  // The annotation belongs to the outer source, but mission, file and code block must come from
  // the entry's definition: `lib/Lib.orvalin`, not `Outer.orvalin`.
  const auto use = std::make_shared<SmartWithDefinition>(token(0, "depth"), entry);
  outer->addSmart(use);
  EXPECT_EQ(use->getMarkdown(),
            "- Argument in mission `Lib`\n- File: `lib/Lib.orvalin`\n\n---\n\n```orvalin\ndepth = 5 m\n```");
  // The definition annotation still reaches its own source here, though the local pointer to that
  // source is gone.
  EXPECT_EQ(entry->smartDefinition->getOrvalinSource().sourceUri(), "/w/lib/Lib.orvalin");
}

TEST(UnitHover, WithAndWithoutAbbreviation) {
  struct Case {
    units::UnitInfo unit;
    std::string expected;
  };
  // The heading is the unit's full name, not the "m" under the cursor. Without an abbreviation the
  // line stays, with nothing between its backticks, and the anchor is lower-cased as for "Knot".
  const std::vector<Case> cases = {
      {units::UnitInfo("meter", std::nullopt, "m"),
       "```orvalin\nmeter\n```\nAbbreviation: `m`\n\n---\n\nMore info: <" + kBase + "/odefs/Units/#meter>"},
      {units::UnitInfo("Knot", "meter_per_second"),
       "```orvalin\nKnot\n```\nAbbreviation: ``\n\n---\n\nMore info: <" + kBase + "/odefs/Units/#knot>"},
  };
  for (const Case& c : cases) {
    const auto src = makeSource("m", "t");
    const auto smart = std::make_shared<SmartUnit>(token(0, "m"), c.unit);
    src->addSmart(smart);
    EXPECT_EQ(smart->getMarkdown(), c.expected);
  }
}

TEST(PlainHover, PreambleAndCodeBlock) {
  const auto src = makeSource("syslog info \"hello\"", "t");
  struct Case {
    std::shared_ptr<Smart> smart;
    std::string expected;
  };
  // Without a preamble the text starts directly with the code block; with one, a single line break
  // separates the two.
  const std::vector<Case> cases = {
      {std::make_shared<SmartBase>(token(0, "syslog"), std::nullopt), "```orvalin\nsyslog\n```"},
      {std::make_shared<SmartTerminal>(token(7, "info"), "Severity"), "Severity\n```orvalin\ninfo\n```"},
      // An empty range: only the preamble and its line break.
      {std::make_shared<SmartBase>(token(6, ""), "Nothing here"), "Nothing here\n"},
  };
  for (const Case& c : cases) {
    src->addSmart(c.smart);
    EXPECT_EQ(c.smart->getMarkdown(), c.expected);
  }
}

TEST(PlainHover, AnUnattachedAnnotationRefusesToRender) {
  // Never passed to addSmart, so it has no source from which a range could be shown.
  const SmartBase loose(token(0, "x"), std::nullopt);
  EXPECT_THROW((void)loose.getMarkdown(), std::logic_error);
}

}  // namespace
