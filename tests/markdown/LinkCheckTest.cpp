// The checker's own rules: how the site names anchors and serves pages, and
// what a Markdown reader makes of fences and tables.
#include <gtest/gtest.h>

#include "LinkCheck.h"

using namespace orvalin::mdtest;

namespace {

// Blanks are turned one by one, not by run: "a  b-c" holds two of them and gives "a--b-c". The
// degree sign survives while the parentheses around it are dropped, so "degC (°)" ends in "-°".
TEST(HeadingSlug, GithubRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"Output Settings", "output-settings"},
      {"meter_per_second", "meter_per_second"},
      {"ascentRate", "ascentrate"},
      {"Mod:GoTo", "modgoto"},
      {"ops/Main", "opsmain"},
      {"a  b-c", "a--b-c"},
      {"degC (°)", "degc-°"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(headingSlug(text), slug) << text;
}

// The slug is made from the heading's text content, so neither the code span nor the link around
// "ops/Main" reaches "opsmain". That link is also counted among the page's links.
TEST(ParsePage, HeadingsLinksAndDuplicateAnchors) {
  const ParsedPage p =
      parsePage("# Top\n\n### [`ops/Main`](../../ops/Main)\n\n## Units\n\n## Units\n\n[x](#top)\n");
  EXPECT_EQ(p.headings, (std::vector<Heading>{{1, "Top"}, {3, "ops/Main"}, {2, "Units"}, {2, "Units"}}));
  EXPECT_EQ(p.links, (std::vector<std::string>{"../../ops/Main", "#top"}));
  EXPECT_EQ(p.linkTexts, (std::vector<std::string>{"ops/Main", "x"}));
  // Anchors form a set, so without numbering the second "Units" would vanish into the first and
  // only three anchors would remain for four headings.
  EXPECT_EQ(p.anchors, (std::set<std::string>{"top", "opsmain", "units", "units-1"}));
}

// The open fence runs to the end of the text, past the blank line too, so both later heading lines
// are code.
TEST(ParsePage, UnclosedFenceHidesTheRest) {
  const ParsedPage p = parsePage("# A\n\n```\n# not a heading\n\n## B\n");
  EXPECT_EQ(p.headings, (std::vector<Heading>{{1, "A"}}));
}

// The rows have no outer pipes, and the closing line of blanks ends the table instead of adding an
// empty row. Cells keep only text content, yet the links inside them still count as page links.
TEST(ParsePage, TableRows) {
  const ParsedPage p = parsePage(
      " Abbreviation | Name |\n ------------ | ---- |\n `m` | [`meter`](#meter)\n"
      " `(no abbrev)` | [`none`](#none)\n\n      \n");
  // Stops the test on a wrong count, because the lines below index the first table.
  ASSERT_EQ(p.tables.size(), 1u);
  EXPECT_EQ(p.tables[0].header, (std::vector<std::string>{"Abbreviation", "Name"}));
  EXPECT_EQ(p.tables[0].rows,
            (std::vector<std::vector<std::string>>{{"m", "meter"}, {"(no abbrev)", "none"}}));
  EXPECT_EQ(p.links, (std::vector<std::string>{"#meter", "#none"}));
}

// A null target with external false stands for a link that cannot be resolved.
struct LinkCase {
  const char* page;
  const char* url;
  std::optional<LinkTarget> target;
  bool external;
};

// Resolution works on the two strings alone, so a target need not exist. From
// missions/lib/SurfaceFix/ the link "../../CtdTransect" climbs to missions/ and gives
// missions/CtdTransect.md. A leading "/" starts at the root, a trailing "/" is dropped and "%20"
// in a fragment is decoded. From missions/a/, "../.." lands on the root, which names no page, and
// "../../../x" climbs above it.
TEST(ResolveLink, ServedAtDirectory) {
  const LinkCase cases[] = {
      // Mission links climb from the page's URL directory (X.md is served at X/).
      {"missions/CtdTransect.md", "../lib/SurfaceFix", LinkTarget{"missions/lib/SurfaceFix.md", ""}, false},
      {"missions/lib/SurfaceFix.md", "../../CtdTransect", LinkTarget{"missions/CtdTransect.md", ""}, false},
      {"missions/ops/Transit.md", "../../../behaviors/Mod/GoTo", LinkTarget{"behaviors/Mod/GoTo.md", ""},
       false},
      {"missions/Transit.md", "../../behaviors/Mod/GoTo", LinkTarget{"behaviors/Mod/GoTo.md", ""}, false},
      // Taken from the file's directory instead, the same link would miss.
      {"missions/Transit.md", "../behaviors/Mod/GoTo", LinkTarget{"missions/behaviors/Mod/GoTo.md", ""},
       false},
      {"odefs/Units.md", "#meter", LinkTarget{"odefs/Units.md", "meter"}, false},
      {"odefs/Units.md", "/behaviors/Pilot/Ascend/#ascentrate",
       LinkTarget{"behaviors/Pilot/Ascend.md", "ascentrate"}, false},
      {"odefs/Units.md", "./#a%20b", LinkTarget{"odefs/Units.md", "a b"}, false},
      {"odefs/Units.md", "https://example.org/x", std::nullopt, true},
      {"missions/a.md", "../../../x", std::nullopt, false},
      {"missions/a.md", "../..", std::nullopt, false},
  };
  for (const LinkCase& c : cases) {
    const Resolution r = resolveLink(c.page, c.url);
    EXPECT_EQ(r.target, c.target) << c.page << " " << c.url << " " << r.why;
    EXPECT_EQ(r.external, c.external) << c.url;
    // A link that is neither resolved nor external has to carry its reason.
    if (!c.target && !c.external) {
      EXPECT_FALSE(r.why.empty()) << c.url;
    }
  }
}

TEST(CheckLinks, ReportsMissingPagesAndAnchors) {
  const std::map<std::string, std::string> pages = {
      {"missions/A.md",
       "## Inserts\n\n### [`B`](../B)\n\n### [`C`](../C)\n\n[u](../../odefs/Units/#meter)\n"
       "[v](../../odefs/Units/#mile)\n"},
      {"missions/B.md", "# B\n"},
      {"odefs/Units.md", "### meter\n"},
  };
  // The links to B and #meter are good and add no line. The comparison also fixes the wording and
  // the order, which follows the links in A.md.
  EXPECT_EQ(checkLinks(pages),
            (std::vector<std::string>{
                "missions/A.md: ../C: no page missions/C.md",
                "missions/A.md: ../../odefs/Units/#mile: no heading #mile on odefs/Units.md",
            }));
  // Links to pages that are missing on purpose are left alone; a missing
  // anchor on a page that is there is still a problem.
  EXPECT_EQ(checkLinks(pages, [](const std::string& page) { return page == "missions/C.md"; }),
            (std::vector<std::string>{
                "missions/A.md: ../../odefs/Units/#mile: no heading #mile on odefs/Units.md"}));
}

}  // namespace
