/*
 * Checks the element table, which maps directory to component to a list of elements, and the
 * lookup of one element by its qualified id. parseAllNamespaces() turns JSON into that table or,
 * on any error, into an empty one. ElementUriMan loads the table on the first request, hands out
 * snapshots that a later reload leaves alone, and builds the directory key from the id's prefix.
 * The JSON of most cases comes from element(), so the expected values repeat its fixed position,
 * type and unit.
 */
#include <gtest/gtest.h>

#include "InfoTestSupport.h"
#include "core/info/skarvo/ElementURI.h"
#include "core/info/skarvo/ElementUriMan.h"

namespace orvalin::info {
namespace {

using infotest::CaptureLog;
using infotest::CaptureOut;
using infotest::TempDir;

// Gives one element as JSON. The name is used twice, so "a" also gets the id "ID_a", and it is not
// escaped. The text in extra goes right before the closing brace and must therefore start with a
// comma.
std::string element(const std::string& name, const std::string& extra = "") {
  return R"({"name":")" + name + R"(","id":"ID_)" + name +
         R"(","unitId":"METER","position":{"line":3,"col":5},"elementType":"DataURI")" + extra + "}";
}

TEST(ParseAllNamespaces, DecodesTheThreeLevelsAllOrNothing) {
  const std::string err = "error cannot parse string for all namespaces\n";
  struct Case {
    const char* name;
    std::string text;
    std::optional<ElementUriTable> expected;  // none: the empty table
    std::string logged;
  };
  // What element("a") decodes to. A missing description and a null one both give nullopt, whereas
  // an empty string stays a description of its own, as in the next value.
  const ElementURI plain{core::Position(3, 5), "DataURI", "ID_a", "a", std::nullopt, "METER"};
  ElementURI described = plain;
  described.description = "";
  // Lists keep duplicates: two elements named "a" stay two entries. Unknown members such as "file"
  // are ignored, but one missing or wrongly typed member empties the whole table, including
  // directories that were fine.
  const Case cases[] = {
      {"empty object", "{}", ElementUriTable{}, ""},
      {"directory without components", R"({"data/":{}})", ElementUriTable{{"data/", {}}}, ""},
      {"no description and null description",
       R"({"":{"C":[)" + element("a") + "," + element("a", R"(,"description":null)") + "]}}",
       ElementUriTable{{"", {{"C", {plain, plain}}}}}, ""},
      {"empty description, extra members",
       R"({"":{"C":[)" + element("a", R"(,"description":"","file":"x.h")") + "]}}",
       ElementUriTable{{"", {{"C", {described}}}}}, ""},
      {"empty text", "", std::nullopt, err},
      {"array at the top", "[]", std::nullopt, err},
      {"position without col",
       R"({"":{"C":[{"name":"a","id":"A","unitId":"M","position":{"line":3},"elementType":"DataURI"}]}})",
       std::nullopt, err},
      {"description of the wrong type", R"({"":{"C":[)" + element("a", R"(,"description":5)") + "]}}",
       std::nullopt, err},
      {"name of the wrong type",
       R"({"":{"C":[{"name":1,"id":"A","unitId":"M","position":{"line":3,"col":1},"elementType":"D"}]}})",
       std::nullopt, err},
      {"one bad element discards the rest",
       R"({"a/":{"C":[)" + element("a") + R"(]},"b/":{"D":[{"name":"x"}]}})", std::nullopt, err},
      {"component not a list", R"({"a/":{"C":{}}})", std::nullopt, err},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureLog log;
    EXPECT_EQ(parseAllNamespaces(c.text), c.expected.value_or(ElementUriTable{}));
    // An empty object and a failed parse return the same empty table, so only the log tells them
    // apart.
    EXPECT_EQ(log.str(), c.logged);
  }
}

TEST(ElementURI, EqualityAndHashCoverEveryField) {
  const ElementURI a{core::Position(1, 2), "DataURI", "ID", "n", "d", "METER"};
  ElementURI b = a;
  EXPECT_EQ(a, b);
  // Hashes are compared only for equal values, since unequal ones may share a hash.
  EXPECT_EQ(a.hash(), b.hash());
  b.description = "other";
  EXPECT_NE(a, b);
  // Starts again from a, so that the position is the only difference in the next check.
  b = a;
  b.position.col = 3;
  EXPECT_NE(a, b);
}

// A tree without Source reads json/_elementUris.json under its directory.
class ElementLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // "speed" stands twice, and only the second has a description, so a lookup shows which one it
    // took. The table also holds a name with a dot, a component with an empty name, a directory
    // for the empty prefix and a nested directory.
    dir.write("json/_elementUris.json", R"({"helmModule/":{"TrackLine":[)" + element("speed") + "," +
                                            element("speed", R"(,"description":"second")") + "," +
                                            element("a.b") + R"(],"":[)" + element("x") + R"(]},
                  "Module/":{"":[)" + element("empty") +
                                            R"(]},
                  "helmModule/sub/":{"Deep":[)" +
                                            element("d") + "]}}");
  }
  TempDir dir;
};

TEST_F(ElementLookup, FindsTheFirstElementOfThatNameUnderPrefixModule) {
  ElementUriMan man(dir.provider(), "json/_elementUris.json");
  const ElementURI first{core::Position(3, 5), "DataURI", "ID_speed", "speed", std::nullopt, "METER"};
  struct Case {
    QID qid;
    std::optional<std::string> name;  // of the element found
  };
  // The key is the lower-cased prefix followed by "Module/", and the rest is split at its first
  // dot. {"Helm", "TrackLine.a.b"} looks in "helmModule/" under "TrackLine" for "a.b".
  // {"Helm/sub", "Deep.d"} asks for "helm/subModule/", which is not the listed "helmModule/sub/".
  // Component and element names are compared with their case.
  const Case cases[] = {
      {{"Helm", "TrackLine.speed"}, "speed"},
      {{"HELM", "TrackLine.speed"}, "speed"},  // the prefix is lower-cased as a whole
      {{"Helm", "TrackLine.Speed"}, std::nullopt},
      {{"Helm", "trackline.speed"}, std::nullopt},
      {{"Helm", "TrackLine"}, std::nullopt},  // a component alone is no element
      {{"Helm", "TrackLine.a.b"}, "a.b"},     // everything after the first dot
      {{"Helm", ".x"}, "x"},                  // the component with the empty name
      {{"", ".empty"}, "empty"},              // empty prefix: key "Module/"
      {{"Helm", "TrackLine.sp\need"}, std::nullopt},
      {{"Helm/sub", "Deep.d"}, std::nullopt},
      {{"Nav", "TrackLine.speed"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qid.toString());
    const auto got = man.getElementURI(c.qid);
    ASSERT_EQ(got.has_value(), c.name.has_value());
    if (got) {
      EXPECT_EQ(got->name, *c.name);
    }
  }
  EXPECT_EQ(man.getElementURI({"Helm", "TrackLine.speed"}), first);  // the first of two
}

TEST_F(ElementLookup, ReloadReadsTheSourceAgainAndOldSnapshotsStayWhole) {
  CaptureLog log(spdlog::level::debug);
  ElementUriMan man(dir.provider(), "json/_elementUris.json");
  const auto before = man.allNamespaces();
  EXPECT_EQ(before->size(), 3u);
  dir.write("json/_elementUris.json", "{}");
  // The file already says "{}", but only loadElementUris() reads it again. The old snapshot still
  // has its three directories after that, so a caller may go on using it.
  EXPECT_EQ(man.allNamespaces(), before);  // loaded once
  man.loadElementUris();
  EXPECT_TRUE(man.allNamespaces()->empty());
  EXPECT_EQ(before->size(), 3u);
  EXPECT_EQ(log.str(),
            "debug loading json/_elementUris.json\ndebug loaded 3 prefixes\n"
            "debug loading json/_elementUris.json\ndebug loaded 0 prefixes\n");
}

TEST(ElementUriMan, ATreeWithNeitherSourceNorTableReportsTheMissingFile) {
  TempDir dir;
  ElementUriMan man(dir.provider(), "json/_elementUris.json");
  CaptureOut out;
  EXPECT_TRUE(man.allNamespaces()->empty());
  // This second question adds no output: the exact comparison below allows one error line, so a
  // failed load is not tried again on every request.
  EXPECT_FALSE(man.getElementURI({"Helm", "TrackLine.speed"}));
  EXPECT_EQ(out.str(), infotest::errorLine("Resource not found: " + dir.path() + "/json/_elementUris.json"));
}

TEST(ElementUriMan, AMalformedTableInATreeIsReportedWithWhy) {
  struct Case {
    const char* name;
    std::string text;
    std::string why;
  };
  // Text that is no JSON gets a different reason from JSON of the wrong shape. A bad element, here
  // one with a numeric id, counts as a wrong shape of the whole table.
  const std::vector<Case> cases = {
      {"syntax", "{\"helmModule/\": {", "not JSON"},
      {"shape", "[1, 2]", "not a table of directories, components and element URIs"},
      {"element", "{\"helmModule/\": {\"Helm\": [{\"id\": 3}]}}",
       "not a table of directories, components and element URIs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory and manager for each case, because a manager that has tried to load does not
    // read the file again by itself.
    TempDir dir;
    dir.write("json/_elementUris.json", c.text);
    ElementUriMan man(dir.provider(), "json/_elementUris.json");
    CaptureOut out;
    EXPECT_TRUE(man.allNamespaces()->empty());
    EXPECT_EQ(out.str(), infotest::errorLine(dir.path() + "/json/_elementUris.json: " + c.why +
                                             "; no element URIs are known"));
  }
}

TEST(LowerCaseKey, FollowsUnicodeNotTheLocale) {
  EXPECT_EQ(lowerCaseKey("HeLm"), "helm");
  EXPECT_EQ(lowerCaseKey("ÄRM"), "ärm");
  // A byte that is not valid UTF-8 passes through unchanged, and the letters around it are still
  // lower-cased.
  EXPECT_EQ(lowerCaseKey(std::string("A\xff", 2)), std::string("a\xff", 2));
}

}  // namespace
}  // namespace orvalin::info
