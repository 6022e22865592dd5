// The knowledge-base pages as the generator writes them: file layout, console
// lines, and the written tree read back as the documentation site reads it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../info/InfoTestSupport.h"
#include "LinkCheck.h"
#include "cli/MarkdownGenerator.h"
#include "core/OrvalinCore.h"
#include "core/cutil/Console.h"
#include "core/cutil/Text.h"
#include "core/dsl/DocLinks.h"
#include "core/info/BaseInfo.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"

using namespace orvalin;
using infotest::CaptureOut;
using infotest::TempDir;

namespace {

namespace fs = std::filesystem;

// Start of the pages that are compared in full below, empty lines included. A change to the
// generator's banner has to be repeated here to the byte.
const std::string kBanner = "<div class=\"generatedBy\">\n Page auto-generated\n</div>\n\n---\n\n";

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, so a
// missing page shows up as a failed comparison.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Wraps element declarations into a complete schema document, so that a test lists just the
// behaviors of a module.
std::string schema(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n" + body +
         "</xs:schema>\n";
}
std::string behavior(const std::string& name) {
  return "  <xs:element name=\"" + name + "\" type=\"Kelvane:BehaviorType\"/>\n";
}

/// A vehicle application with the modules Zeta, alpha and A.
class SmallApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each module here is a header below Source and a schema below Modules. Zeta and alpha both
    // declare Orbit, so their pages stay apart only through the module directory.
    app.write("Source/zetaModule/ZetaModule.h", "// module\n");
    app.write("Modules/Zeta.xsd", schema(behavior("Orbit")));
    app.write("Source/alphaModule/alphaModule.h", "// module\n");
    app.write("Modules/alpha.xsd", schema(behavior("Orbit")));
    app.write("Source/aModule/AModule.h", "// module\n");
    // "B:C" declared in module A gives the id "A:B:C", with two colons. "Page.md" already ends
    // like a page file.
    app.write("Modules/A.xsd", schema(behavior("B:C") + behavior("Page.md")));
    // One unit, and below it one universal that uses it, so each definitions page reports exactly
    // one entry.
    app.write("Source/units/Units.cpp",
              "#include \"units/Units.h\"\n\nconst BaseUnit Units::METER(\"meter\", \"m\");\n");
    app.write("Source/data/UniversalURI.cpp",
              "const UniversalURI UniversalURI::DEPTH(\"depth\", Units::METER);\n");
    // create() takes no argument and works from the resources set before it, so these two lines
    // must keep their order.
    core::OrvalinCore::setBaseResources(app.provider());
    facade = core::OrvalinCore::create();
  }

  // Writes the behavior pages and returns what was printed meanwhile. The pages do not go into
  // markdownDir itself but into the behaviors directory beside it: "docs/missions" leads to
  // "docs/behaviors".
  std::string generate(const std::string& markdownDir) {
    cli::MarkdownGenerator gen(facade, out.file("missions-src"), markdownDir);
    CaptureOut capture;
    gen.generateBehaviorPages();
    writeFailed = gen.writeFailed();
    return capture.str();
  }

  TempDir app;
  TempDir out;
  std::shared_ptr<core::OrvalinCore> facade;
  // Copied out by generate(), whose generator is gone once it returns.
  bool writeFailed = false;
};

TEST_F(SmallApp, PagesInModuleDirectoriesInPlainTextOrder) {
  const std::string console = generate(out.file("docs/missions"));
  // The console line for one behavior. The id is coloured by the same function the generator's
  // output is compared with, so no escape codes are spelled out here.
  const auto line = [](const std::string& id) {
    return "generating behavior page for " + cutil::green(id) + "\n";
  };
  // Capitals before lower-case letters.
  EXPECT_EQ(console, line("A:B:C") + line("A:Page.md") + line("Zeta:Orbit") + line("alpha:Orbit"));
  EXPECT_FALSE(writeFailed);
  // Two colons: module A:B in the directory A/B; a name ending in ".md" is the file name.
  EXPECT_EQ(readFile(out.file("docs/behaviors/A/B/C.md")),
            kBanner +
                "# C\n\nBehavior in module: `A:B`\n\n## Settings\n\n(_None_)\n\n## Output "
                "Settings\n\n(_None_)\n\n");
  EXPECT_TRUE(fs::is_regular_file(out.file("docs/behaviors/A/Page.md")));
  EXPECT_FALSE(fs::exists(out.file("docs/behaviors/A/Page.md.md")));
  EXPECT_TRUE(fs::is_regular_file(out.file("docs/behaviors/Zeta/Orbit.md")));
  EXPECT_TRUE(fs::is_regular_file(out.file("docs/behaviors/alpha/Orbit.md")));
}

TEST_F(SmallApp, DirectoryThatCannotBeMadeSkipsOnlyItsPages) {
  // A plain file blocks the directory. Unlike missing permissions, this also fails for a
  // privileged user, so the test does not depend on who runs it.
  out.write("docs/behaviors/Zeta", "a file where the module directory goes");
  const std::string console = generate(out.file("docs/missions"));
  // The error has to follow directly after the line of the page it belongs to, and it names the
  // directory, not the page.
  EXPECT_NE(console.find("generating behavior page for " + cutil::green("Zeta:Orbit") + "\n" +
                         cutil::red("error:") + " could not create directory: " + out.file("docs/behaviors") +
                         "/Zeta: Not a directory\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(writeFailed);
  // alpha comes after Zeta in the run, so its page shows that the failure did not stop the loop;
  // A:B:C was written before it.
  EXPECT_TRUE(fs::is_regular_file(out.file("docs/behaviors/alpha/Orbit.md")));
  EXPECT_TRUE(fs::is_regular_file(out.file("docs/behaviors/A/B/C.md")));
}

TEST_F(SmallApp, PageThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  // A directory with the page's own name: the module directory can be used, but opening the page
  // for writing fails.
  out.mkdir("docs/behaviors/Zeta/Orbit.md");
  const std::string console = generate(out.file("docs/missions"));
  EXPECT_NE(console.find("generating behavior page for " + cutil::green("Zeta:Orbit") + "\n" +
                         "Error: cannot write page: " + out.file("docs/behaviors/Zeta/Orbit.md") +
                         ": Is a directory\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(writeFailed);
  // The obstacle must survive: the generator may not remove a directory to make room for its page.
  EXPECT_TRUE(fs::is_directory(out.file("docs/behaviors/Zeta/Orbit.md")));
  EXPECT_TRUE(fs::is_regular_file(out.file("docs/behaviors/alpha/Orbit.md")));
}

TEST_F(SmallApp, DefinitionsDirectoryThatIsAFile) {
  out.write("docs/odefs", "a file where the directory goes");
  cli::MarkdownGenerator gen(facade, out.file("missions-src"), out.file("docs/missions"));
  CaptureOut capture;
  // Both pages go to the blocked directory. The second is still tried after the first fails, and
  // each prints its own progress line and error.
  gen.generateUniversalsPage();
  gen.generateUnitsPage();
  // Shared end of both messages. Here the reason names the directory, while the page path stands
  // in front of it.
  const std::string refused = ": cannot create a file in " + out.file("docs/odefs") + ": Not a directory\n";
  EXPECT_EQ(capture.str(), "generating " + cutil::green("Universal") + " page (1 entries)\n" +
                               "Error: cannot write page: " + out.file("docs/odefs/Universals.md") + refused +
                               "generating " + cutil::green("Units") + " page (1 entries)\n" +
                               "Error: cannot write page: " + out.file("docs/odefs/Units.md") + refused);
  EXPECT_TRUE(gen.writeFailed());
}

TEST_F(SmallApp, NoBehaviorsNoPages) {
  // Replaces the application that SetUp built. The README makes the Source directory exist without
  // any module in it.
  TempDir empty;
  empty.write("Source/README", "no modules\n");
  core::OrvalinCore::setBaseResources(empty.provider());
  facade = core::OrvalinCore::create();
  EXPECT_EQ(generate(out.file("docs/missions")), "");
  // The behaviors directory must not be made ahead of the first page that needs it.
  EXPECT_FALSE(fs::exists(out.file("docs/behaviors")));
}

// A file name that is not UTF-8 (copied from an old Latin-1 share) still
// gives a page the documentation site can read: its bytes become U+FFFD.
TEST_F(SmallApp, MissionPageOfAFileNameThatIsNotUtf8IsUtf8) {
  // C5 opens a two-byte sequence in UTF-8, but "l" cannot continue one, so the name is invalid.
  // The escape ends at the "l", which is no hexadecimal digit.
  const std::string latin1 = "\xC5lesund";
  // This mission inserts B, so its name must also appear in the page of B, checked at the end of
  // the test.
  out.write("missions-src/" + latin1 + ".orvalin", "mission A {\n  insert B\n}\n");
  out.write("missions-src/B.orvalin", "mission B {\n}\n");
  cli::MarkdownGenerator gen(facade, out.file("missions-src"), out.file("docs/missions"));
  {
    CaptureOut capture;
    gen.generateMissionPages(".orvalin");
  }
  // The page's file name keeps the original byte; only the text inside the page is converted.
  const std::string page = readFile(out.file("docs/missions/" + latin1 + ".md"));
  EXPECT_TRUE(cutil::isValidUtf8(page));
  EXPECT_NE(page.find(" from: \uFFFDlesund.orvalin\n"), std::string::npos) << page;
  EXPECT_NE(page.find("**Mission Path**: `\uFFFDlesund`"), std::string::npos) << page;
  const std::string inserted = readFile(out.file("docs/missions/B.md"));
  EXPECT_TRUE(cutil::isValidUtf8(inserted));
  // The link's label and its target both carry the replacement character, since the raw byte in
  // either would make the page invalid.
  EXPECT_NE(inserted.find("- [`\uFFFDlesund`](../\uFFFDlesund)"), std::string::npos) << inserted;
}

/// Every knowledge-base page of our vehicle application, written once.
class PackagedTree : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since the tests only read the result. A test that changed the
  // shared tree or facade would affect the ones after it.
  static void SetUpTestSuite() {
    core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());
    // Kept behind a pointer, like the other shared objects, so that it is freed in
    // TearDownTestSuite and not during program exit.
    facadeHolder_ = new std::shared_ptr<core::OrvalinCore>(core::OrvalinCore::create());
    facade_ = facadeHolder_->get();
    out_ = new TempDir();
    // The trailing slash is deliberate input: SmallApp passes the directory without one, and in
    // both forms the pages must land beside missions.
    cli::MarkdownGenerator gen(*facadeHolder_, out_->file("missions-src"), out_->file("site/missions/"));
    CaptureOut capture;
    // The order of these three calls is the order of lines that ConsoleLines expects.
    gen.generateBehaviorPages();
    gen.generateUniversalsPage();
    gen.generateUnitsPage();
    console_ = new std::string(capture.str());
    // Read after the last page is written; the keys are paths relative to the site directory, such
    // as "odefs/Units.md".
    pages_ = new std::map<std::string, std::string>(mdtest::readTree(out_->file("site")));
  }
  static void TearDownTestSuite() {
    // The facade holder goes last, which also ends the life of the object that facade_ points to.
    delete pages_;
    delete console_;
    delete out_;
    delete facadeHolder_;
  }

  static const std::string& page(const std::string& rel) {
    // Static because a reference to it is returned. A missing page thus reads as empty and fails
    // its comparison, instead of reading through end().
    static const std::string none;
    const auto it = pages_->find(rel);
    return it == pages_->end() ? none : it->second;
  }

  // These pointers are null until SetUpTestSuite and dangle after TearDownTestSuite, so use them
  // only inside the suite's tests.
  static std::shared_ptr<core::OrvalinCore>* facadeHolder_;
  // Borrowed from facadeHolder_; never deleted by itself.
  static core::OrvalinCore* facade_;
  static TempDir* out_;
  static std::string* console_;
  static std::map<std::string, std::string>* pages_;
};
std::shared_ptr<core::OrvalinCore>* PackagedTree::facadeHolder_;
core::OrvalinCore* PackagedTree::facade_;
TempDir* PackagedTree::out_;
std::string* PackagedTree::console_;
std::map<std::string, std::string>* PackagedTree::pages_;

// Without elements of either kind, both headings still stand, each with its own "(_None_)".
TEST_F(PackagedTree, BehaviorWithoutComponentHasNoneTwice) {
  EXPECT_EQ(page("behaviors/Pilot/Abort.md"), kBanner +
                                                  "# Abort\n"
                                                  "\n"
                                                  "Behavior in module: `Pilot`\n"
                                                  "\n"
                                                  "## Settings\n"
                                                  "\n"
                                                  "(_None_)\n"
                                                  "\n"
                                                  "## Output Settings\n"
                                                  "\n"
                                                  "(_None_)\n"
                                                  "\n");
}

TEST_F(PackagedTree, BehaviorPageWithSettingsAndOutput) {
  // The "---" stands between settings, not after the last one. pitchLimit has no description and
  // so no fenced block, but keeps the empty lines around it. reachedTarget is listed under Output
  // Settings, matching its type OutputURI.
  EXPECT_EQ(page("behaviors/Pilot/Ascend.md"),
            kBanner +
                "# Ascend\n\nBehavior in module: `Pilot`\n\n## Settings\n\n"
                "### ascentRate\n\n- Unit: `METER_PER_SECOND`\n- Type: `SettingURI`\n\n"
                "```\nVertical speed while rising.\n```\n"
                "\n\n---\n\n"
                "### pitchLimit\n\n- Unit: `ANGULAR_DEGREE`\n- Type: `SettingURI`\n\n"
                "\n\n---\n\n"
                "### targetDepth\n\n- Unit: `METER`\n- Type: `SettingURI`\n\n"
                "```\nDepth at which the ascent ends.\n```\n"
                "\n\n## Output Settings\n\n"
                "### reachedTarget\n\n- Unit: `BOOL`\n- Type: `OutputURI`\n\n"
                "\n\n");
}

TEST_F(PackagedTree, UnitsPageStart) {
  const std::string& units = page("odefs/Units.md");
  // The first entries show the three shapes: ampere has no relations, angular_degree links to its
  // base unit, and bar lists the unit derived from it.
  const std::string start = kBanner +
                            "\n"
                            "- [Units](#units)\n"
                            "- [Abbreviations](#abbreviations)\n"
                            "\n"
                            "---\n"
                            "\n"
                            "## Units\n"
                            "\n"
                            "### ampere\n"
                            "\n"
                            "- ID: `ampere`\n"
                            "- Abbreviation: `A`\n"
                            "\n"
                            "### angular_degree\n"
                            "\n"
                            "- ID: `angular_degree`\n"
                            "- Abbreviation: `arcdeg`\n"
                            "- Base Unit: [`radian`](#radian)\n"
                            "\n"
                            "### bar\n"
                            "\n"
                            "- ID: `bar`\n"
                            "- Abbreviation: `bar`\n"
                            "- Derived:\n"
                            "    - [`decibar`](#decibar)\n"
                            "\n"
                            "\n"
                            "### bool\n";
  // On a page that is too short, substr gives what there is and the comparison fails without an
  // exception.
  EXPECT_EQ(units.substr(0, start.size()), start);
  // The table ends the page: the last row, an empty line, six blanks, an empty line.
  const std::string end = " `Wh` | [`watt_hour`](#watt_hour)\n\n      \n\n";
  // Must stop the test: on a shorter page the subtraction below would wrap around, and substr
  // would throw.
  ASSERT_GE(units.size(), end.size());
  EXPECT_EQ(units.substr(units.size() - end.size()), end);
}

TEST_F(PackagedTree, ConsoleLines) {
  // The ids are taken in the order the facade gives them, so the pages must be generated in that
  // order too. The comparison covers the whole output, so an extra warning or error line fails it.
  const auto ids = facade_->kelvaneDefs()->getBehaviorIds();
  std::string expected;
  for (const std::string& id : ids) expected += "generating behavior page for " + cutil::green(id) + "\n";
  expected += "generating " + cutil::green("Universal") + " page (" +
              std::to_string(facade_->baseInfo()->universalMan().universalNames().size()) + " entries)\n";
  expected += "generating " + cutil::green("Units") + " page (" +
              std::to_string(facade_->baseInfo()->unitMan().units().size()) + " entries)\n";
  EXPECT_EQ(*console_, expected);
}

TEST_F(PackagedTree, EveryLinkReachesAPageAndHeading) {
  // checkLinks returns a list of problems; comparing it with an empty list prints them when the
  // test fails.
  EXPECT_EQ(mdtest::checkLinks(*pages_), std::vector<std::string>{});
}

// Collects the headings of one level. A multiset counts repeats, so a heading written twice is not
// taken for one, while their order is ignored.
std::multiset<std::string> headingTexts(const mdtest::ParsedPage& p, int level) {
  std::multiset<std::string> out;
  for (const mdtest::Heading& h : p.headings)
    if (h.level == level) out.insert(h.text);
  return out;
}

// Every heading the templates write is a heading for a Markdown reader, at
// its level and in its section: a description that opened a fence of its own
// would hide the headings after it.
TEST_F(PackagedTree, BehaviorPagesShowEveryElementHeading) {
  const auto defs = facade_->kelvaneDefs();
  const auto ids = defs->getBehaviorIds();
  // Without this check an empty list would skip the loop and the test would pass having looked at
  // nothing.
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    const auto resolved = defs->getResolvedBehavior(id);
    ASSERT_TRUE(resolved);
    // "Pilot:Ascend" gives module "Pilot" and name "Ascend", hence the page
    // "behaviors/Pilot/Ascend.md".
    const std::string module = id.substr(0, id.find(':'));
    const std::string name = id.substr(id.find(':') + 1);
    const mdtest::ParsedPage p = mdtest::parsePage(page("behaviors/" + module + "/" + name + ".md"));
    std::multiset<std::string> settings, outputs;
    for (const info::ElementURI& e : resolved->elementUris())
      (e.elementType == "OutputURI" ? outputs : settings).insert(e.name);
    EXPECT_EQ(headingTexts(p, 1), std::multiset<std::string>{name}) << id;
    std::multiset<std::string> foundSettings, foundOutputs, level2;
    // The level-2 heading last seen: 0 for none yet, 1 for Settings, 2 for Output Settings, 3 for
    // another one.
    int section = 0;
    for (const mdtest::Heading& h : p.headings) {
      if (h.level == 2) {
        level2.insert(h.text);
        section = h.text == "Settings" ? 1 : h.text == "Output Settings" ? 2 : 3;
      } else if (h.level == 3) {
        (section == 2 ? foundOutputs : foundSettings).insert(h.text);
        // An element heading before the first section or under a foreign one is counted with the
        // settings above, and this check reports where it stands.
        EXPECT_TRUE(section == 1 || section == 2) << id << ": " << h.text;
      }
    }
    // Both sections must appear exactly once, even for a behavior without elements.
    EXPECT_EQ(level2, (std::multiset<std::string>{"Output Settings", "Settings"})) << id;
    EXPECT_EQ(foundSettings, settings) << id;
    EXPECT_EQ(foundOutputs, outputs) << id;
  }
}

TEST_F(PackagedTree, UnitsPageHeadingsAndAbbreviationTable) {
  const auto units = facade_->baseInfo()->unitMan().units();
  ASSERT_FALSE(units.empty());
  const mdtest::ParsedPage p = mdtest::parsePage(page("odefs/Units.md"));
  // Unlike the universals page, this one has no level-1 heading; it starts directly with "Units".
  EXPECT_EQ(headingTexts(p, 1), std::multiset<std::string>{});
  EXPECT_EQ(p.headings.front(), (mdtest::Heading{2, "Units"}));
  // As the last heading, Abbreviations has nothing but the table in its section, and no unit entry
  // can follow it.
  EXPECT_EQ(p.headings.back(), (mdtest::Heading{2, "Abbreviations"}));
  std::multiset<std::string> names;
  for (const units::UnitInfo& u : units) names.insert(u.name);
  EXPECT_EQ(headingTexts(p, 3), names);
  ASSERT_EQ(p.tables.size(), 1u);
  EXPECT_EQ(p.tables[0].header, (std::vector<std::string>{"Abbreviation", "Name"}));
  // One row per unit. Two units sharing an abbreviation must therefore still get a row each.
  ASSERT_EQ(p.tables[0].rows.size(), units.size());
  std::multiset<std::string> rowNames;
  for (const auto& row : p.tables[0].rows) {
    ASSERT_EQ(row.size(), 2u);
    // The parsed cell is the link's text without its marks, so [`watt_hour`](#watt_hour) compares
    // as "watt_hour".
    rowNames.insert(row[1]);
  }
  // Compared without order, because the rows need not follow the order of the entries above.
  EXPECT_EQ(rowNames, names);
}

TEST_F(PackagedTree, UniversalsPageHeadings) {
  const auto names = facade_->baseInfo()->universalMan().universalNames();
  ASSERT_FALSE(names.empty());
  const mdtest::ParsedPage p = mdtest::parsePage(page("odefs/Universals.md"));
  EXPECT_EQ(headingTexts(p, 1), std::multiset<std::string>{"Universals"});
  // Each universal needs its own level-3 heading, which is what a link to it lands on.
  EXPECT_EQ(headingTexts(p, 3), std::multiset<std::string>(names.begin(), names.end()));
}

// The hover texts' "More info" links land on these pages and headings.
TEST_F(PackagedTree, HoverLinksReachThePages) {
  const std::string base = dsl::docBase();
  std::vector<std::string> links;
  const auto defs = facade_->kelvaneDefs();
  // Gathers a link of each kind the hover texts use: behavior, setting of a behavior, unit and
  // universal. Output elements go through behaviorSetting as well, as elementUris() holds both
  // kinds.
  for (const std::string& id : defs->getBehaviorIds()) {
    links.push_back(dsl::DocLinks::behavior(id));
    const auto resolved = defs->getResolvedBehavior(id);
    ASSERT_TRUE(resolved) << id;
    for (const info::ElementURI& e : resolved->elementUris())
      links.push_back(dsl::DocLinks::behaviorSetting(id, e.name));
  }
  for (const units::UnitInfo& u : facade_->baseInfo()->unitMan().units())
    links.push_back(dsl::DocLinks::unit(u.name));
  for (const std::string& n : facade_->baseInfo()->universalMan().universalNames())
    links.push_back(dsl::DocLinks::universal(n));
  // A page that links to each of them from the site root.
  std::string hub;
  for (const std::string& l : links) {
    // Must hold before the cut below, which removes as many characters as the base has without
    // looking at them.
    ASSERT_EQ(l.compare(0, base.size(), base), 0) << l;
    // With the base removed, the link is relative to the site root, where the hub page is placed.
    hub += "[x](" + l.substr(base.size()) + ")\n";
  }
  // Works on a copy, because pages_ is shared with the other tests and an added hub would change
  // what they check.
  std::map<std::string, std::string> withHub = *pages_;
  withHub["hub.md"] = hub;
  EXPECT_EQ(mdtest::checkLinks(withHub), std::vector<std::string>{});
}

}  // namespace
