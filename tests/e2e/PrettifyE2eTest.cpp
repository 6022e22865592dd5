// `orvalin prettify` beyond its case files (testdata/cases/prettify): the
// time stamp of a file that is already pretty, and a write that fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Harness.h"

namespace orvalin::e2e {
namespace {

const std::string kDemo =
    "mission  Demo {\n"
    "arguments {\n"
    "  Limit = 30 minute\n"
    "  Speed = 1 m/s\n"
    "}\n"
    "timeout duration = Limit\n"
    "aggregate Dive {\n"
    "  run in sequence repeat = 2\n"
    "  break if (Depth > 5 m)\n"
    "}\n"
    "}\n";

const std::string kDemoPretty =
    "mission Demo {\n"
    "  arguments {\n"
    "    Limit = 30 minute\n"
    "\n"
    "    Speed = 1 m/s\n"
    "  }\n"
    "\n"
    "  timeout duration = Limit\n"
    "\n"
    "  aggregate Dive {\n"
    "    run in sequence repeat = 2\n"
    "\n"
    "    break if ( Depth > 5 m )\n"
    "  }\n"
    "}\n";

RunOptions inDir(const TempDir& dir) {
  RunOptions o;
  o.cwd = dir.path();
  return o;
}

TEST(PrettifyE2e, UpdateWritesOnlyWhatChanged) {
  TempDir dir;
  dir.write("Missions/Demo.orvalin", kDemo);
  RunResult first = runOrvalin({"prettify", "-u", "Missions/Demo.orvalin"}, inDir(dir));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(dir.read("Missions/Demo.orvalin"), kDemoPretty);

  struct stat before {};
  ASSERT_EQ(::stat(dir.file("Missions/Demo.orvalin").c_str(), &before), 0);
  // Older than now, so that a rewrite would show in the time stamp.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Missions/Demo.orvalin").c_str(), times, 0), 0);
  RunResult second = runOrvalin({"prettify", "-u", "Missions/Demo.orvalin"}, inDir(dir));
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.out.find("   Already pretty"), std::string::npos) << second.out;
  struct stat after {};
  ASSERT_EQ(::stat(dir.file("Missions/Demo.orvalin").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
}

TEST(PrettifyE2e, WithoutUpdateNothingIsWritten) {
  TempDir dir;
  dir.write("Missions/Demo.orvalin", kDemo);
  RunResult r = runOrvalin({"prettify", "Missions/Demo.orvalin"}, inDir(dir));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("Missions/Demo.orvalin"), kDemo);
}

TEST(PrettifyE2e, FailedWriteLeavesTheFileAndEndsWithStatusOne) {
  // A name of 255 bytes can be read, but the temporary file beside it that
  // the write goes through cannot be created (its name would be too long),
  // whoever runs the test.
  TempDir dir;
  const std::string name = "Missions/" + std::string(247, 'x') + ".orvalin";
  dir.write(name, kDemo);
  dir.write("Missions/Demo.orvalin", kDemo);
  RunResult r = runOrvalin({"prettify", "-u", name, "Missions/Demo.orvalin"}, inDir(dir));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(name + ": could not write: cannot create a file in Missions: File name too long"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(dir.read(name), kDemo);
  // The next file is still done.
  EXPECT_EQ(dir.read("Missions/Demo.orvalin"), kDemoPretty);
}

}  // namespace
}  // namespace orvalin::e2e
