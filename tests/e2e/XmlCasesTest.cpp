// Mission XML as data: every `<name>.orvalin` directly under
// testdata/cases/xml/ is one case, compiled by the real `orvalin compile`
// with the packaged vehicle definitions. A case that compiles must write
// exactly `<name>.ox`, which xmllint reads namespace-aware; a case that must
// not compile has `<name>.expected`, the exact standard output. Missions that
// cases insert live in subdirectories. Refresh with ORVALIN_REFRESH_GOLDEN=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace orvalin::e2e {
namespace {

namespace fs = std::filesystem;

std::string readFileBytes(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(XmlCases, CompiledMissionXmlByteForByte) {
  const fs::path cases = testdataPath("cases/xml");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(cases))
    if (entry.is_regular_file() && entry.path().extension() == ".orvalin")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty()) << "no cases under " << cases;

  // The compiles run in a copy, so that nothing is ever written into the tree.
  TempDir work;
  fs::copy(cases, work.path(), fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(work.path()))
    if (entry.path().extension() == ".ox" || entry.path().extension() == ".expected")
      fs::remove(entry.path());
  RunOptions options{.cwd = work.path(), .env = {{"SKARVO_APP_DIR", std::nullopt}}};

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    RunResult r = runOrvalin({"compile", "--mission-dir", ".", name + ".orvalin"}, options);
    ASSERT_EQ(r.out.rfind(kPackagedWarning, 0), 0u) << visible(r.out);
    const std::string out = r.out.substr(kPackagedWarning.size());
    EXPECT_EQ(r.err, "");
    const fs::path oxPath = cases / (name + ".ox");
    const fs::path expectedPath = cases / (name + ".expected");
    const bool wrote = work.exists(name + ".ox");

    if (refreshingGoldens()) {
      fs::remove(oxPath);
      fs::remove(expectedPath);
      if (wrote) std::ofstream(oxPath, std::ios::binary) << work.read(name + ".ox");
      else std::ofstream(expectedPath, std::ios::binary) << out;
    }
    bool isSuccessCase = false;
    const std::string expectedXml = readFileBytes(oxPath, isSuccessCase);
    if (isSuccessCase) {
      EXPECT_EQ(r.status, 0) << visible(out);
      EXPECT_EQ(visible(out), visible("\x1b[32m \xE2\x88\x9A " + name + ".ox\x1b[39m\n"));
      ASSERT_TRUE(wrote);
      const std::string actual = work.read(name + ".ox");
      EXPECT_EQ(actual, expectedXml);
      RunResult lint = run("/usr/bin/xmllint", {"--noout", "--nonet", work.file(name + ".ox")});
      EXPECT_EQ(lint.status, 0) << lint.err;
      continue;
    }
    bool hasExpected = false;
    const std::string expected = readFileBytes(expectedPath, hasExpected);
    ASSERT_TRUE(hasExpected) << "missing " << oxPath << " or " << expectedPath
                             << " (ORVALIN_REFRESH_GOLDEN=1 makes it)\n" << visible(out);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(wrote) << "a failed compile wrote " << name << ".ox";
    EXPECT_EQ(visible(out), visible(expected));
  }
}

}  // namespace
}  // namespace orvalin::e2e
