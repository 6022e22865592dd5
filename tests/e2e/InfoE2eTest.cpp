// `orvalin info`: what holds across its reports. Each report's exact output
// over the packaged snapshot, the test data's application and small trees is
// a case file under testdata/cases/info*.
#include <gtest/gtest.h>

#include "Harness.h"
#include "InfoRun.h"

namespace orvalin::e2e {
namespace {

// Trailing "/" change nothing.
TEST(InfoE2e, ModuleNameWithTrailingSlashes) {
  // The run without a slash is the baseline, so the test holds whatever the report itself says.
  const RunResult plain = runInfo({"--module", "helmModule"});
  for (const char* name : {"helmModule/", "helmModule//"}) {
    SCOPED_TRACE(name);
    const RunResult r = runInfo({"--module", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible(plain.out));
    EXPECT_EQ(r.err, plain.err);
  }
}

TEST(InfoE2e, ReportsRunInTheirFixedOrderWhateverTheCommandLineOrder) {
  // The rows stand in the order in which the reports are expected to print, since the expected
  // text is joined from them top to bottom. The name only labels a failure.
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
  // A combined run prints the warning once, at the top. It is therefore put here a single time and
  // cut from each single report below.
  std::string expectedOut = kPackagedWarning;
  std::string expectedErr;
  std::vector<std::string> reversed;
  // Reports are reversed as whole groups, so an option keeps its value behind it: the line starts
  // --universals, --abbreviations, --units, --elementuri, Nav:Gps.fixQuality.
  for (auto it = reports.rbegin(); it != reports.rend(); ++it)
    reversed.insert(reversed.end(), it->second.begin(), it->second.end());
  for (const auto& [name, args] : reports) {
    const RunResult one = runInfo(args);
    // rfind from position 0 matches only at the very start, which makes it a prefix test. It is an
    // ASSERT because substr throws when the output is shorter than the warning.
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
      {"--modules"},
      {"--module", "navModule"},
      {"--namespaces"},
      {"--behaviors"},
      {"--behavior", "Comms:SendStatus"},
      {"--behaviordefs"},
      {"--behaviordef", "Helm:GoToWaypoint"},
      {"--sensordefs"},
      {"--sensordef", "Nav:Gps"},
      {"--kelvanedefs"},
      {"--elementuri", "Nav:Gps.satellites"},
      {"--units"},
      {"--abbreviations"},
      {"--universals"},
  };
  for (const auto& args : reports) {
    SCOPED_TRACE(args[0]);
    const RunResult packaged = runInfo(args);
    // The path is relative because runInfo works from the source directory. Only the packaged run
    // opens with the warning, so that side alone is trimmed before the comparison.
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
  // runInfo does not fit here: it puts "info" first, while --log has to precede the subcommand.
  // Times stay unmasked, so the messages below start at " - ", behind the time stamp.
  const RunResult d = runOrvalin({"--log", "debug", "info", "--modules", "--behaviordefs", "--units",
                                  "--universals", "--elementuri", "Nav:Dvl.altitude"},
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
  // Each search starts where the previous message was found, so a message that is logged too early
  // counts as missing. A miss leaves the position alone, and the later messages are still checked
  // from the last hit.
  size_t at = 0;
  for (const std::string& m : messages) {
    const size_t found = d.out.find(m, at);
    EXPECT_NE(found, std::string::npos) << m << "\n" << visible(d.out);
    if (found != std::string::npos) at = found;
  }
  // The level is wrapped in green and reset before the logger's name, even though the output goes
  // to a pipe and not to a terminal.
  EXPECT_NE(d.out.find("\x1b[32mDEBUG\x1b[0m o.core.info.BaseInfo:"), std::string::npos) << visible(d.out);
  // A tree logs where it looks for modules and headers.
  const RunResult t = runOrvalin({"--log", "debug", "info", "--skarvo", "testdata/skarvo-app", "--modules",
                                  "--behaviors", "--units", "--universals"},
                                 options);
  // Each of these is searched from the start of the output, so unlike the packaged run their order
  // is not checked.
  for (const char* m : {" - srcDir = testdata/skarvo-app/Source",
                        " - allNamespacesByParsingHeaders: sourceDir=testdata/skarvo-app/Source",
                        " - parseHeaders: sourceDir=testdata/skarvo-app/Source",
                        " - loadUnitsFromSkarvo Source/units/Units.cpp",
                        " - loadUniversalsFromSkarvo Source/data/UniversalURI.cpp"})
    EXPECT_NE(t.out.find(m), std::string::npos) << m << "\n" << visible(t.out);
}

}  // namespace
}  // namespace orvalin::e2e
