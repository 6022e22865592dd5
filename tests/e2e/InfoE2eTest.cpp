// `orvalin info`: its fourteen reports over the packaged snapshot, over the
// vehicle application of the test data (--skarvo) and over a small edge-case
// table, compared byte for byte with goldens under testdata/e2e/info/.
#include <gtest/gtest.h>

#include "Harness.h"
#include "InfoRun.h"

namespace orvalin::e2e {
namespace {

const std::string kPackagedWarning =
    "\x1b[96mWARN: No --skarvo option was given and undefined SKARVO_APP_DIR env var.\n"
    "  Will use packaged supporting resources (which might be out-of-date).\n"
    "\x1b[39m\n";

struct Case {
  const char* golden;
  std::vector<std::string> args;
};

void runCases(const std::string& dir, const std::vector<std::string>& prefixArgs, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::vector<std::string> args = prefixArgs;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runInfo(args);
    EXPECT_EQ(r.status, 0);
    expectGolden("info/" + dir + "/" + c.golden, r);
  }
}

TEST(InfoE2e, EveryReportOverThePackagedSnapshot) {
  runCases("packaged", {},
           {
               {"modules", {"--modules"}},
               {"module", {"--module", "helmModule"}},
               {"module", {"--module", "helmModule/"}},  // trailing "/" change nothing
               {"module", {"--module", "helmModule//"}},
               {"module-nested", {"--module", "navModule/filters"}},
               {"module-deprecated", {"--module", "scienceModule/deprecated/"}},
               {"module-missing", {"--module", "HelmModule"}},
               {"module-empty-name", {"--module", ""}},
               {"namespaces", {"--namespaces"}},
               {"behaviors", {"--behaviors"}},
               {"behavior", {"--behavior", "Helm:TrackLine"}},
               {"behavior-without-component", {"--behavior", "Pilot:Abort"}},
               {"behavior-other-case", {"--behavior", "helm:TrackLine"}},
               {"behaviordefs", {"--behaviordefs"}},
               {"behaviordef", {"--behaviordef", "Pilot:Loiter"}},
               {"behaviordef-no-colon", {"--behaviordef", "Loiter"}},
               {"behaviordef-three-parts", {"--behaviordef", "Pilot:Loiter:x"}},
               {"behaviordef-bad-character", {"--behaviordef", "Pilot:Lo-iter"}},
               {"behaviordef-empty-module", {"--behaviordef", ":Loiter"}},
               {"behaviordef-of-a-sensor", {"--behaviordef", "Nav:Gps"}},
               {"sensordefs", {"--sensordefs"}},
               {"sensordef", {"--sensordef", "Nav:DepthSensor"}},
               {"sensordef-invalid", {"--sensordef", "Nav"}},
               {"sensordef-missing", {"--sensordef", "Nav:Sonar"}},
               {"kelvanedefs", {"--kelvanedefs"}},
               {"elementuri", {"--elementuri", "Nav:Gps.fixQuality"}},
               {"elementuri-prefix-case", {"--elementuri", "NAV:Gps.fixQuality"}},
               {"elementuri-no-colon", {"--elementuri", "Gps.fixQuality"}},
               {"elementuri-two-colons", {"--elementuri", "Nav:Gps:fixQuality"}},
               {"elementuri-component-only", {"--elementuri", "Helm:TrackLine"}},
               {"units", {"--units"}},
               {"abbreviations", {"--abbreviations"}},
               {"universals", {"--universals"}},
           });
}

TEST(InfoE2e, EveryReportOverTheSourceTree) {
  runCases("tree", {"--skarvo", "testdata/skarvo-app"},
           {
               {"modules", {"--modules"}},
               {"module", {"--module", "pilotModule/"}},
               {"namespaces", {"--namespaces"}},
               {"behaviors", {"--behaviors"}},
               {"behavior", {"--behavior", "Pilot:Loiter"}},
               {"behaviordefs", {"--behaviordefs"}},
               {"behaviordef", {"--behaviordef", "Science:SampleWater"}},
               {"sensordefs", {"--sensordefs"}},
               {"sensordef", {"--sensordef", "Comms:AcousticModem"}},
               {"kelvanedefs", {"--kelvanedefs"}},
               {"elementuri", {"--elementuri", "Helm:TrackLine.speed"}},
               {"units", {"--units"}},
               {"abbreviations", {"--abbreviations"}},
               {"universals", {"--universals"}},
           });
}

// A tree without Source whose json/_elementUris.json holds the cases the
// real application lacks: a deprecated directory, directories without
// components, a component without elements, a description spanning lines.
TEST(InfoE2e, EdgeCasesOfTheElementReports) {
  runCases("edge", {"--skarvo", "testdata/e2e/info/edge-app"},
           {
               {"modules", {"--modules"}},
               {"module", {"--module", "aftModule"}},
               {"module-deprecated", {"--module", "aftModule/deprecated"}},
               {"module-without-elements", {"--module", "spareModule"}},
               {"behaviors", {"--behaviors"}},
               {"kelvanedefs", {"--kelvanedefs"}},
               {"units", {"--units"}},
           });
}

TEST(InfoE2e, ReportsRunInTheirFixedOrderWhateverTheCommandLineOrder) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> reports = {
      {"modules", {"--modules"}},
      {"module", {"--module", "helmModule"}},
      {"namespaces", {"--namespaces"}},
      {"behaviors", {"--behaviors"}},
      {"behavior", {"--behavior", "Helm:TrackLine"}},
      {"behaviordefs", {"--behaviordefs"}},
      {"behaviordef", {"--behaviordef", "Pilot:Loiter"}},
      {"sensordefs", {"--sensordefs"}},
      {"sensordef", {"--sensordef", "Nav:DepthSensor"}},
      {"kelvanedefs", {"--kelvanedefs"}},
      {"elementuri", {"--elementuri", "Nav:Gps.fixQuality"}},
      {"units", {"--units"}},
      {"abbreviations", {"--abbreviations"}},
      {"universals", {"--universals"}},
  };
  std::string expectedOut = kPackagedWarning;
  std::string expectedErr;
  std::vector<std::string> reversed;
  for (auto it = reports.rbegin(); it != reports.rend(); ++it) reversed.insert(reversed.end(), it->second.begin(), it->second.end());
  for (const auto& [name, args] : reports) {
    const RunResult one = runInfo(args);
    ASSERT_EQ(one.out.rfind(kPackagedWarning, 0), 0u) << name;
    expectedOut += one.out.substr(kPackagedWarning.size());
    expectedErr += one.err;
  }
  const RunResult all = runInfo(reversed);
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out, expectedOut);
  EXPECT_EQ(all.err, expectedErr);
}

// The snapshot describes the application of the test data: every report
// prints the same over both.
TEST(InfoE2e, SnapshotAndSourceTreeGiveTheSameReports) {
  const std::vector<std::vector<std::string>> reports = {
      {"--modules"}, {"--module", "navModule"}, {"--namespaces"}, {"--behaviors"},
      {"--behavior", "Comms:SendStatus"}, {"--behaviordefs"}, {"--behaviordef", "Helm:GoToWaypoint"},
      {"--sensordefs"}, {"--sensordef", "Nav:Gps"}, {"--kelvanedefs"}, {"--elementuri", "Nav:Gps.satellites"},
      {"--units"}, {"--abbreviations"}, {"--universals"},
  };
  for (const auto& args : reports) {
    SCOPED_TRACE(args[0]);
    const RunResult packaged = runInfo(args);
    std::vector<std::string> treeArgs = {"--skarvo", "testdata/skarvo-app"};
    treeArgs.insert(treeArgs.end(), args.begin(), args.end());
    const RunResult tree = runInfo(treeArgs);
    ASSERT_EQ(packaged.out.rfind(kPackagedWarning, 0), 0u);
    EXPECT_EQ(visible(packaged.out.substr(kPackagedWarning.size())), visible(tree.out));
    EXPECT_EQ(packaged.err, tree.err);
  }
}

TEST(InfoE2e, DebugLogShowsTheLoadsOfTheKnowledgeBase) {
  RunOptions options;
  options.cwd = sourceDir();
  const RunResult d = runOrvalin({"--log", "debug", "info", "--modules", "--behaviordefs", "--units", "--universals",
                                  "--elementuri", "Nav:Dvl.altitude"},
                                 options);
  ASSERT_EQ(d.status, 0);
  // In the order the reports load their tables.
  const std::vector<std::string> messages = {
      " - BaseInfo: baseResources=BaseResourcesPackaged",
      " - CREATE ComponentMan",
      " - loading json/_elementUris.json",
      " - loaded 11 prefixes",
      " - getElementURI: qid=Nav:Dvl.altitude",
      " - loading units",
      " - loadUnitsFromInternal json/Units.json",
      " - loaded 31 units",
      " - loadUniversalsFromInternal json/Universal.json",
  };
  size_t at = 0;
  for (const std::string& m : messages) {
    const size_t found = d.out.find(m, at);
    EXPECT_NE(found, std::string::npos) << m << "\n" << visible(d.out);
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(d.out.find("\x1b[32mDEBUG\x1b[0m o.core.info.BaseInfo:"), std::string::npos) << visible(d.out);
  // A tree logs where it looks for modules and headers.
  const RunResult t = runOrvalin({"--log", "debug", "info", "--skarvo", "testdata/skarvo-app", "--modules", "--behaviors",
                                  "--units", "--universals"},
                                 options);
  for (const char* m : {" - srcDir = testdata/skarvo-app/Source",
                              " - allNamespacesByParsingHeaders: sourceDir=testdata/skarvo-app/Source",
                              " - parseHeaders: sourceDir=testdata/skarvo-app/Source",
                              " - loadUnitsFromSkarvo Source/units/Units.cpp",
                              " - loadUniversalsFromSkarvo Source/data/UniversalURI.cpp"})
    EXPECT_NE(t.out.find(m), std::string::npos) << m << "\n" << visible(t.out);
}

TEST(InfoE2e, AMissingTreeIsReportedByTheLoadersAndTheReportsGoOn) {
  const RunResult r = runInfo({"--skarvo", "no/such/app", "--modules", "--units", "--universals", "--behaviors"});
  EXPECT_EQ(r.status, 0);
  expectGolden("info/missing-tree", r);
}

}  // namespace
}  // namespace orvalin::e2e
