/*
 * Checks createDir and withProtectedOut on the real file system and on the process's own
 * descriptors 1 and 2. The tests use relative paths such as .orvalinls/stdout.txt, so the fixture
 * gives each its own current directory. The capture tests write through streams, stdio and raw
 * descriptors, read the files back, and check that normal output works again afterwards.
 */
#include "lsp/server/OVServerMain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace orvalin::lsp {
namespace {

namespace fs = std::filesystem;

std::string slurpFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Runs each test in a fresh current directory.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old = fs::current_path();
    // Process id and test name keep parallel runs apart; the removal below clears what an earlier
    // process with the same id may have left.
    dir = fs::temp_directory_path() / ("ov-main-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so that the process does not stay in one that is
    // gone.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  fs::path old, dir;
};

TEST_F(InTempDir, CreateDir) {
  { std::ofstream("file") << "x"; }
  struct Case {
    const char* path;
    bool ok;
    const char* message;
  } cases[] = {
      {"made", true, ""},
      {"made", true, ""},  // exists now
      {"file", true, ""},  // anything there counts
      {"file/logs", false, "Error trying to create directory file/logs: Not a directory\n"},
      {"no/parent", false, "Error trying to create directory no/parent: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OVServerMain::createDir(c.path), c.ok) << c.path;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.path;
  }
  EXPECT_TRUE(fs::is_directory("made"));
}

TEST_F(InTempDir, WithProtectedOutCapturesEveryWriterAndRestores) {
  fs::create_directory(".orvalinls");
  { std::ofstream(".orvalinls/stdout.txt") << "stale"; }
  // A second descriptor for the original output, taken before the redirection, gives the inode to
  // compare with afterwards.
  int before = ::dup(1);
  OVServerMain::withProtectedOut([] {
    std::cout << "cout ";
    std::printf("printf ");
    // Empties the stdio buffer before the raw write below, which bypasses it; otherwise "fd1"
    // could land ahead of "printf ".
    std::fflush(stdout);
    ssize_t n = ::write(1, "fd1", 3);
    n += ::write(2, "fd2", 3);
    std::cerr << " cerr";
    (void)n;
  });
  // Whole-file equality also shows that the "stale" text from before was cut off, not appended to.
  EXPECT_EQ(slurpFile(".orvalinls/stdout.txt"), "cout printf fd1");
  EXPECT_EQ(slurpFile(".orvalinls/stderr.txt"), "fd2 cerr");
  // Descriptor 1 is the original again: writing to it reaches the same file.
  struct stat a {
  }, b{};
  fstat(1, &a);
  fstat(before, &b);
  EXPECT_EQ(a.st_ino, b.st_ino);
  ::close(before);
}

TEST_F(InTempDir, WithProtectedOutRestoresOnFailureAndPassesItOn) {
  fs::create_directory(".orvalinls");
  EXPECT_THROW(OVServerMain::withProtectedOut([] { throw std::runtime_error("body failed"); }),
               std::runtime_error);
  fs::remove_all(".orvalinls");
  // No working directory: opening a capture file fails, nothing is redirected.
  EXPECT_THROW(OVServerMain::withProtectedOut([] { FAIL() << "the body must not run"; }), std::runtime_error);
  ::testing::internal::CaptureStdout();
  std::cout << "still ours" << std::flush;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still ours");
}

}  // namespace
}  // namespace orvalin::lsp
