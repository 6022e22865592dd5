/*
 * Checks the two sources of resource text. The directory one reads files at run time and answers a
 * missing or unreadable entry with a failure text that the caller can handle. The packaged one is
 * a single shared instance serving a fixed snapshot, and asking it for an absent name ends the
 * process instead. The module list is itself a packaged text, split into names by
 * parseModuleNames().
 */
#include "core/session/BaseResources.h"

#include <gtest/gtest.h>

#include "InfoTestSupport.h"
#include "core/cutil/Logger.h"

namespace orvalin::core {
namespace {

using infotest::TempDir;

TEST(BaseResourcesDir, ReadsFilesAndNamesMissingOnesInNormalForm) {
  TempDir dir;
  dir.write("json/Units.json", "[]");
  dir.mkdir("json/aDirectory");
  dir.write("bad.txt", std::string("\xff\xfe", 2));
  struct Case {
    std::string skarvoDir;
    std::string path;
    ResourceResult expected;
  };
  // Only the path in the message is normalized: repeated slashes become one and a final slash adds
  // none, so "relative//dir" with "x" is reported as "relative/dir/x". A relative directory stays
  // relative in the message.
  const Case cases[] = {
      {dir.path(), "json/Units.json", ResourceResult::success("[]")},
      // A trailing "/" on the directory reads the same file.
      {dir.path() + "/", "json/Units.json", ResourceResult::success("[]")},
      {dir.path() + "//", "json/none.json",
       ResourceResult::failure("Resource not found: " + dir.path() + "/json/none.json")},
      {"/no/such/dir/", "json/Units.json",
       ResourceResult::failure("Resource not found: /no/such/dir/json/Units.json")},
      {"relative//dir", "x", ResourceResult::failure("Resource not found: relative/dir/x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skarvoDir + " " + c.path);
    BaseResourcesDir provider(c.skarvoDir);
    EXPECT_EQ(provider.loadResource(c.path), c.expected);
    EXPECT_EQ(provider.skarvoDir(), c.skarvoDir);  // kept exactly as given
  }
}

TEST(BaseResourcesDir, EntriesThatCannotBeReadAsTextGiveAFailureText) {
  TempDir dir;
  dir.mkdir("json/aDirectory");
  // The byte \xff cannot occur in UTF-8, so the file exists but is not text. The length 3 counts
  // "ok" and that byte.
  dir.write("bad.txt", std::string("ok\xff", 3));
  BaseResourcesDir provider(dir.path());
  for (const char* path : {"json/aDirectory", "bad.txt"}) {
    SCOPED_TRACE(path);
    const ResourceResult r = provider.loadResource(path);
    EXPECT_FALSE(r.ok());
    // rfind() with start 0 can match only at the beginning, so this tests the prefix and leaves
    // the reason after it open.
    EXPECT_EQ(r.failure().rfind("Cannot read resource: ", 0), 0u) << r.failure();
  }
}

TEST(BaseResourcesDir, PrintedFormAndKind) {
  BaseResourcesDir provider("some/dir");
  EXPECT_EQ(provider.toString(), "BaseResourcesDir(some/dir)");
  EXPECT_TRUE(provider.isDir());
}

TEST(BaseResourcesPackaged, ServesTheSnapshot) {
  const auto& packaged = *BaseResourcesPackaged::instance();
  EXPECT_EQ(packaged.toString(), "BaseResourcesPackaged");
  EXPECT_EQ(packaged.skarvoDir(), "skarvoapp");
  EXPECT_FALSE(packaged.isDir());
  // The raw text ends in a newline, while getModuleNames() below gives five names and no empty
  // sixth.
  EXPECT_EQ(packaged.loadResource("json/moduleNames.txt").text(), "Comms\nHelm\nNav\nPilot\nScience\n");
  EXPECT_EQ(packaged.getModuleNames(),
            (std::vector<std::string>{"Comms", "Helm", "Nav", "Pilot", "Science"}));
  EXPECT_EQ(&packaged, BaseResourcesPackaged::instance().get());
}

TEST(BaseResourcesPackaged, ModuleListLinesAreTrimmedAndBlankOnesDropped) {
  using Names = std::vector<std::string>;
  struct Case {
    std::string text;
    Names names;
  };
  // A carriage return counts as white space to trim, so both line-end styles give the same names.
  // The last name needs no newline after it, and empty text gives no names, not one empty name.
  const Case cases[] = {
      {"Helm\nPilot\n", {"Helm", "Pilot"}},
      {"Helm\nPilot", {"Helm", "Pilot"}},
      {"Helm\r\nPilot\r\n", {"Helm", "Pilot"}},
      {"\n\n  Helm \t\n\nPilot\n\n", {"Helm", "Pilot"}},
      {"Pilot\nHelm\nPilot\n", {"Pilot", "Helm", "Pilot"}},  // file order, duplicates kept
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseResourcesPackaged::parseModuleNames(c.text), c.names) << c.text;
}

TEST(BaseResourcesPackagedDeathTest, AResourceThatIsNotPackagedEndsTheProcess) {
  // In this style the child process starts the test program anew instead of continuing from a
  // fork, which matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, so neither the exit nor the logger set there touches this
  // process. The pattern is matched against the child's standard error and leaves the exception
  // text open.
  EXPECT_EXIT(
      {
        cutil::setLogger("info");  // ERROR lines to standard error, as in the program
        BaseResourcesPackaged::instance()->loadResource("json/moduleNope.json");
      },
      ::testing::ExitedWithCode(1),
      "Unexpected: Cannot load resource: `skarvoapp/json/moduleNope.json`\\. Exception: '.*' -- "
      "Please report this bug\\.");
}

}  // namespace
}  // namespace orvalin::core
