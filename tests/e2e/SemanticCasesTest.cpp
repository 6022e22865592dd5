// Semantic diagnostics as data: every `<name>.orvalin` directly under
// testdata/cases/semantic/ is one case, compiled by the real `orvalin compile`
// against our vehicle application, once from its source tree and once from the
// packaged copy; standard output must equal `<name>.expected` byte for byte
// (after the packaged run's warning), for both. Missions that cases insert
// live in subdirectories. Refresh with ORVALIN_REFRESH_GOLDEN=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace orvalin::e2e {
namespace {

namespace fs = std::filesystem;

// Every diagnostic, syntax or semantic, opens in red.
const std::string kErrorHeader = "\x1b[31m";

std::string readBytes(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> caseNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".orvalin")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SemanticCases, RenderedDiagnosticsOverBothProviders) {
  const fs::path cases = testdataPath("cases/semantic");
  const std::vector<std::string> names = caseNames(cases);
  ASSERT_FALSE(names.empty()) << "no cases under " << cases;

  // The compiles run in a copy, so that nothing is ever written into the tree.
  TempDir work;
  fs::copy(cases, work.path(), fs::copy_options::recursive);
  const std::string app = testdataPath("skarvo-app");
  RunOptions options{.cwd = work.path(), .env = {{"SKARVO_APP_DIR", std::nullopt}}};

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string file = name + ".orvalin";
    RunResult tree = runOrvalin({"compile", "--skarvo", app, "--mission-dir", ".", file}, options);
    RunResult packaged = runOrvalin({"compile", "--mission-dir", ".", file}, options);

    const fs::path expectedPath = cases / (name + ".expected");
    if (refreshingGoldens()) {
      std::ofstream(expectedPath, std::ios::binary) << tree.out;
    }
    bool ok = false;
    const std::string expected = readBytes(expectedPath, ok);
    ASSERT_TRUE(ok) << "missing " << expectedPath << " (ORVALIN_REFRESH_GOLDEN=1 makes it)\n"
                    << visible(tree.out);

    EXPECT_EQ(visible(tree.out), visible(expected));
    EXPECT_EQ(tree.err, "");
    const bool failed = expected.rfind(kErrorHeader, 0) == 0;
    EXPECT_EQ(tree.status, failed ? 1 : 0);

    ASSERT_EQ(packaged.out.rfind(kPackagedWarning, 0), 0u) << visible(packaged.out);
    EXPECT_EQ(visible(packaged.out.substr(kPackagedWarning.size())), visible(expected))
        << "packaged provider";
    EXPECT_EQ(packaged.err, "");
    EXPECT_EQ(packaged.status, tree.status);
  }
}

}  // namespace
}  // namespace orvalin::e2e
