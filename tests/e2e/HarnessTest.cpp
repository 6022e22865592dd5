// The harness itself, over /bin/sh, so that its faults do not pass for faults
// of the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Harness.h"

namespace orvalin::e2e {
namespace {

TEST(Harness, CapturesStreamsStatusAndFeedsInput) {
  std::string big(200000, 'x');  // more than a pipe holds, both ways
  // cat sends the input back while it is still arriving, so a run that wrote all 200000 bytes
  // before reading would block for good, each side waiting on a full pipe. The octal \033 reaches
  // the test as the byte 0x1b.
  RunResult r = run("/bin/sh", {"-c", "cat; printf 'e\\033' >&2; exit 3"}, {.stdinText = big});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, big);
  EXPECT_EQ(r.err, "e\x1b");
  EXPECT_FALSE(r.timedOut);
}

TEST(Harness, EnvironmentAndWorkingDirectory) {
  ::setenv("SKARVO_APP_DIR", "/from/the/shell", 1);
  TempDir dir;
  // ${SKARVO_APP_DIR-unset} falls back to "unset" only for a missing variable, not an empty one,
  // so the output proves that the value set above was removed from the child's environment.
  RunResult r = run("/bin/sh", {"-c", "pwd; echo \"${SKARVO_APP_DIR-unset}\" \"$HARNESS_X\""},
                    {.cwd = dir.path(), .env = {{"HARNESS_X", "set"}}});
  ::unsetenv("SKARVO_APP_DIR");
  EXPECT_EQ(r.out, dir.path() + "\nunset set\n");
  RunResult kept = run("/bin/sh", {"-c", "echo \"$SKARVO_APP_DIR\""}, {.env = {{"SKARVO_APP_DIR", ""}}});
  EXPECT_EQ(kept.out, "\n");
}

TEST(Harness, TimesOutAndKills) {
  // exec puts sleep in the shell's place, so the kill ends sleep itself and no orphan keeps the
  // output pipe open.
  RunResult r = run("/bin/sh", {"-c", "echo started; exec sleep 30"}, {.timeoutSeconds = 0.5});
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 128 + 9);
  EXPECT_EQ(r.out, "started\n");
}

TEST(Harness, TalksWithARunningProcess) {
  Child child("/bin/sh", {"-c", "while read line; do echo \"got $line\"; done; echo bye"});
  child.write("one\n");
  EXPECT_TRUE(child.readUntil([](const std::string& out) { return out == "got one\n"; }));
  child.write("two\n");
  // The predicate sees all output so far, "got one" included, hence a search where the first wait
  // could compare for equality.
  EXPECT_TRUE(
      child.readUntil([](const std::string& out) { return out.find("got two\n") != std::string::npos; }));
  EXPECT_FALSE(
      child.readUntil([](const std::string& out) { return out.find("never") != std::string::npos; }, 0.2));
  // "bye" comes only once read meets the end of input, so finish() has to close the child's input
  // before it waits.
  RunResult r = child.finish();
  EXPECT_EQ(r.out, "got one\ngot two\nbye\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Harness, VisibleAndMaskedTexts) {
  EXPECT_EQ(visible("a\x1b[0m\t\r\n\\\x01"), "a\\e[0m\\t\\r\n\\\\\\x01");
  EXPECT_EQ(maskLogTimes("\x1b[0m2026.03.07 09:05:02 \x1b[34mINFO"),
            "\x1b[0mYYYY.MM.DD hh:mm:ss \x1b[34mINFO");
}

TEST(Harness, TempDirFiles) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    dir.write("a/b/c.txt", "bytes\r\n");
    EXPECT_TRUE(dir.exists("a/b/c.txt"));
    EXPECT_EQ(dir.read("a/b/c.txt"), "bytes\r\n");
    EXPECT_FALSE(dir.exists("nope"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace orvalin::e2e
