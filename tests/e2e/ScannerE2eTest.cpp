// `orvalin info` over source trees, where element URIs come from the
// interface-header scanner and units from the unit-table scanner: the tree of
// the test data, and a small tree with a header and a unit source that do not
// parse (the scanners' red reports and "Error:" line, exact bytes).
#include <gtest/gtest.h>

#include "Harness.h"
#include "InfoRun.h"

namespace orvalin::e2e {
namespace {

struct Case {
  const char* golden;
  std::vector<std::string> args;
};

void runCases(const std::string& app, const std::string& dir, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::vector<std::string> args = {"--skarvo", app};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runInfo(args);
    EXPECT_EQ(r.status, 0);
    expectGolden("scanner/" + dir + "/" + c.golden, r);
  }
}

TEST(ScannerE2e, ReportsOfTheTestApplicationTree) {
  runCases("testdata/skarvo-app", "tree",
           {
               {"namespaces", {"--namespaces"}},
               {"units", {"--units"}},
               {"elementuri-included", {"--elementuri", "Nav:Gps.fixQuality"}},
               {"elementuri-std-data-name", {"--elementuri", "Nav:Gps.latitude"}},
               {"elementuri-string-setting", {"--elementuri", "Comms:SendStatus.message"}},
               // Keys of directories nested in a module are not reached by a lookup.
               {"elementuri-nested-directory", {"--elementuri", "Nav:Kalman.processNoise"}},
           });
}

TEST(ScannerE2e, TreeWithHeadersAndUnitsThatDoNotParse) {
  runCases("testdata/e2e/scanner/broken-app", "broken",
           {
               {"namespaces", {"--namespaces"}},
               {"units", {"--units"}},
               {"elementuri", {"--elementuri", "Alpha:Probe.temperature"}},
           });
}

}  // namespace
}  // namespace orvalin::e2e
