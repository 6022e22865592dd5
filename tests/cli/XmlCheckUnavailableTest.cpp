// A command that must check XML where the check cannot be loaded fails with
// one line and status 1; it never treats the document as checked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/CliMain.h"
#include "core/xml/XmlCheckLoader.h"

namespace orvalin::cli {
namespace {

namespace fs = std::filesystem;

TEST(XmlCheckUnavailableDeathTest, MarkdownOfXmlFailsWithOneLine) {
  // Forked where it stands, the child writes into this test's directory,
  // which is then looked at and removed here.
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path dir = fs::temp_directory_path() / ("ov-xmlcheck-" + std::to_string(::getpid()));
  fs::create_directories(dir / "missions");
  std::ofstream(dir / "missions" / "M.xml") << "<Mission Id=\"M\"/>\n";
  // The library missing, as where the package was installed without it.
  EXPECT_EXIT(
      {
        xml::replaceBuiltInXmlCheckPath((dir / "lib" / "liborvalin-xml-check.so").string());
        std::exit(cliMain({"markdown", "--mission-dir", (dir / "missions").string(), "--markdown-dir",
                           (dir / "out").string(), "--gen-missions-xml"}));
      },
      ::testing::ExitedWithCode(1), "orvalin: error: the XML check cannot be loaded: [^\n]*\n$");
  EXPECT_FALSE(fs::exists(dir / "out" / "M.md"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvalin::cli
