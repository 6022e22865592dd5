/*
 * Checks the path rules behind the Markdown pages of missions: which source files are taken, where
 * pages and their sibling directories lie, how links between pages are written and how inserting
 * missions are recorded. The work is on path strings, and the generators are built with a null
 * first argument. Their destination directory determines the page and sibling paths, while the
 * filter and the links come from static functions that need no generator. Only the inserter map
 * builds up state from call to call.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/MarkdownGenerator.h"

namespace orvalin::cli {
namespace {

// "regression" is matched in different letter cases, and "example" even inside a longer word such
// as "Counterexamples". The leading dot and BehaviorScripts count only at the start of the path,
// so the same names one directory down pass.
TEST(MarkdownMissionRun, PathFilter) {
  struct Case {
    const char* path;
    bool passes;
  };
  const Case cases[] = {
      {"Regression/a.orvalin", false},
      {"x/my_example.orvalin", false},
      {"Counterexamples.orvalin", false},
      {"x/REGRESSIONS/a.orvalin", false},
      {"Demo/a.orvalin", false},
      {"demo.orvalin", true},
      {"x/demo/a.orvalin", true},
      {".hidden/x.orvalin", false},
      {".x.orvalin", false},
      {"a/.hidden/x.orvalin", true},
      {"BehaviorScripts/b.xml", false},
      {"x/BehaviorScripts/b.xml", true},
      {"ops/Transit.orvalin", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownGenerator::select(c.path), c.passes) << c.path;
}

// The siblings replace the last component of the destination. A trailing slash must not count as a
// component: the plain filesystem parent of "out/missions/" is "out/missions", which would put
// them one level too deep. A single name such as "docs" has no parent, so they become bare
// relative names. The destination itself is returned as given, slash included.
TEST(MarkdownMissionRun, SiblingDirectories) {
  struct Case {
    const char* dest;
    const char* behaviors;
    const char* odefs;
  };
  const Case cases[] = {
      {"out/missions", "out/behaviors", "out/odefs"},
      {"out/missions/", "out/behaviors", "out/odefs"},
      {"docs", "behaviors", "odefs"},
      {"docs/", "behaviors", "odefs"},
      {"/srv/site/missions", "/srv/site/behaviors", "/srv/site/odefs"},
  };
  for (const Case& c : cases) {
    MarkdownGenerator g(nullptr, "m", c.dest);
    EXPECT_EQ(g.destBehaviorsDir().string(), c.behaviors) << c.dest;
    EXPECT_EQ(g.destOdefsDir().string(), c.odefs) << c.dest;
    EXPECT_EQ(g.destMissionDir(), c.dest);
  }
}

// The source extension is replaced by .md, so an .orvalin and an .xml file of the same name share
// one page. Shown paths also reduce a doubled slash to a single one.
TEST(MarkdownMissionRun, ShownPagePaths) {
  MarkdownGenerator g(nullptr, "m", "docs/missions/");
  EXPECT_EQ(MarkdownGenerator::shownPath(g.pageFileOf("ops/Transit.orvalin")),
            "docs/missions/ops/Transit.md");
  EXPECT_EQ(MarkdownGenerator::shownPath(g.pageFileOf("ops/Transit.xml")), "docs/missions/ops/Transit.md");
  MarkdownGenerator doubled(nullptr, "m", "docs//missions");
  EXPECT_EQ(MarkdownGenerator::shownPath(doubled.pageFileOf("A.orvalin")), "docs/missions/A.md");
}

// Links are relative to the page that holds them; a site serves X.md at X/.
TEST(MarkdownMissionRun, Links) {
  struct Case {
    const char* page;
    const char* target;
    const char* link;
  };
  // A link climbs one step for each directory above the page, plus one because the page itself is
  // served as a directory. For "a/b/c.orvalin" that is 2 + 1 = 3 steps.
  const Case missions[] = {
      {"CtdTransect.orvalin", "lib/SurfaceFix.orvalin", "[`lib/SurfaceFix.orvalin`](../lib/SurfaceFix)"},
      {"lib/SurfaceFix.orvalin", "CtdTransect", "[`CtdTransect`](../../CtdTransect)"},
      {"ops/Transit.orvalin", "ops/Main", "[`ops/Main`](../../ops/Main)"},
      {"ops/Transit.orvalin", "Insert/Abort", "[`Insert/Abort`](../../Insert/Abort)"},
      {"a/b/c.orvalin", "Main", "[`Main`](../../../Main)"},
      // Only a final ".orvalin" leaves the address.
      {"A.orvalin", "x.orvalin.orvalin", "[`x.orvalin.orvalin`](../x.orvalin)"},
      {"A.orvalin", "x.ox", "[`x.ox`](../x.ox)"},
  };
  for (const Case& c : missions)
    EXPECT_EQ(MarkdownGenerator::linkToOtherMission(c.page, c.target), c.link) << c.page;
  // Behavior pages lie beside the mission directory, so these links climb one step more:
  // "ops/Transit.orvalin" needs 1 + 1 + 1 = 3. Every colon in the name becomes a directory
  // separator.
  const Case behaviors[] = {
      {"ops/Transit.orvalin", "Mod:GoTo", "[`Mod:GoTo`](../../../behaviors/Mod/GoTo)"},
      {"Transit.orvalin", "Mod:GoTo", "[`Mod:GoTo`](../../behaviors/Mod/GoTo)"},
      {"Transit.orvalin", "A:B:C", "[`A:B:C`](../../behaviors/A/B/C)"},
  };
  for (const Case& c : behaviors)
    EXPECT_EQ(MarkdownGenerator::linkToBehavior(c.page, c.target), c.link) << c.target;
}

// Extensions are dropped from both the inserted and the inserting mission, so "Sub/Leg" and
// "Sub/Leg.orvalin" share one entry. Repeated inserters are kept, in call order, so the list can
// hold "A" twice.
TEST(MarkdownMissionRun, InserterMapDropsExtensions) {
  MarkdownGenerator g(nullptr, "m", "out");
  g.addInserter("Sub/Leg", "A.orvalin");
  g.addInserter("Sub/Leg", "A.orvalin");
  g.addInserter("Sub/Leg.orvalin", "x/B.orvalin");
  ASSERT_EQ(g.inserterMap().size(), 1u);
  EXPECT_EQ(g.inserterMap().at("Sub/Leg"), (std::vector<std::string>{"A", "A", "x/B"}));
}

}  // namespace
}  // namespace orvalin::cli
