/*
 * Checks how a log line is built and where it goes. Name tables cover the steps from source path
 * to unit name to shortened name, and the later tests send real log calls through captured streams
 * and compare the text, colour codes included. The level is shared state that outlives a test, so
 * each logging test calls setLogger before it logs.
 */
#include "core/cutil/Logger.h"

#include <gtest/gtest.h>

#include <regex>

#include <spdlog/common.h>

#include "Capture.h"

namespace orvalin::cutil {
namespace {

TEST(Logger, AbbreviateUnitName) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The expectations fit a limit of 21 characters. Leading pieces shrink to their first letter
  // from the left until the name fits: 22 characters lose only "alpha", giving 18. With five
  // leading pieces even "a.b.g.d.e.LongUnitName" has 22, so just the last piece stays. A name
  // without dots is never cut, and empty pieces go even from a short name.
  const Case cases[] = {
      {"alpha.beta.gamma.Delta", "a.beta.gamma.Delta"},
      {"alpha.beta.gamma.delta.LongUnitName", "a.b.g.d.LongUnitName"},
      {"alpha.beta.gamma.delta.epsilon.LongUnitName", "LongUnitName"},
      {"exactly.twenty.one.ch", "exactly.twenty.one.ch"},
      {"NoDotsButTwentyFourChars", "NoDotsButTwentyFourChars"},
      {"..a...b.", "a.b"},
      {"orvalin.orvalin2xml.OxMain", "o.orvalin2xml.OxMain"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(abbreviateUnitName(c.name), c.expected) << c.name;
}

TEST(Logger, SourceUnitName) {
  struct Case {
    std::string file;
    std::string expected;
  };
  // The unit starts after the last "src" directory, so an earlier "src" in the path does not
  // count. Without one, the bare file name stands with no "orvalin." prefix, which is why the
  // lines logged below read "LoggerTest:".
  const Case cases[] = {
      {"/work/main/src/core/cutil/Files.cpp", "orvalin.core.cutil.Files"},
      {"/home/src/x/src/lsp/Server.cpp", "orvalin.lsp.Server"},
      {"src/BuildInfo.cpp", "orvalin.BuildInfo"},
      {"/work/main/tests/core/LoggerTest.cpp", "LoggerTest"},
      {"Plain.h", "Plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(sourceUnitName(c.file), c.expected) << c.file;
}

TEST(Logger, LevelNames) {
  EXPECT_EQ(levelFromName("DEBUG"), spdlog::level::debug);
  EXPECT_EQ(levelFromName("Debug"), spdlog::level::debug);
  EXPECT_EQ(levelFromName("fatal"), spdlog::level::critical);
  EXPECT_EQ(levelFromName("error"), spdlog::level::err);
  // The library's own short name for the level is refused, although "error" maps to it.
  EXPECT_EQ(levelFromName("err"), std::nullopt);
  EXPECT_EQ(levelFromName("verbose"), std::nullopt);
  EXPECT_EQ(levelFromName(""), std::nullopt);
}

// The expected line of a log call, with the time masked.
std::string masked(const std::string& text) {
  static const std::regex stamp(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2})");
  return std::regex_replace(text, stamp, "T");
}

TEST(Logger, LinesStreamsAndLevels) {
  testing::CaptureStreams cap;
  setLogger("info");
  OV_DEBUG("dropped {}", 1);
  int infoLine = __LINE__ + 1;
  OV_INFO("shown {}", 2);
  // The three calls below must stay on consecutive lines: the expected text finds ERROR and FATAL
  // at warnLine + 1 and + 2.
  int warnLine = __LINE__ + 1;
  OV_WARN("careful");
  OV_ERROR("bad");
  OV_FATAL("worse");
  EXPECT_EQ(masked(cap.out()),
            "\x1b[0mT \x1b[34mINFO\x1b[0m LoggerTest:" + std::to_string(infoLine) + " - shown 2\x1b[0m\n");
  EXPECT_EQ(masked(cap.err()), "\x1b[0mT \x1b[33mWARN\x1b[0m LoggerTest:" + std::to_string(warnLine) +
                                   " - careful\x1b[0m\n"
                                   "\x1b[0mT \x1b[31mERROR\x1b[0m LoggerTest:" +
                                   std::to_string(warnLine + 1) +
                                   " - bad\x1b[0m\n"
                                   "\x1b[0mT \x1b[35mFATAL\x1b[0m LoggerTest:" +
                                   std::to_string(warnLine + 2) + " - worse\x1b[0m\n");
}

TEST(Logger, TraceAndDebugGoToStandardOutput) {
  testing::CaptureStreams cap;
  setLogger("TRACE");
  OV_TRACE("t");
  OV_DEBUG("{{braces}} {}", "kept");
  std::string out = masked(cap.out());
  EXPECT_NE(out.find("\x1b[0mT \x1b[37mTRACE\x1b[0m LoggerTest:"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[32mDEBUG\x1b[0m LoggerTest:"), std::string::npos);
  EXPECT_NE(out.find(" - {braces} kept\x1b[0m\n"), std::string::npos);
  EXPECT_EQ(cap.err(), "");
  // Puts the level back, so that TRACE does not stay in force after this test.
  setLogger("info");
}

TEST(Logger, UnknownLevelWarnsAndUsesInfo) {
  // Opened before setLogger, because the warning checked below is printed by that call itself.
  testing::CaptureStreams cap;
  setLogger("verbose");
  OV_DEBUG("hidden");
  OV_INFO("visible");
  std::string out = masked(cap.out());
  EXPECT_EQ(
      out.rfind("\x1b[33mWARN\x1b[39m: invalid log level name: `verbose`. Continuing with `info`.\n", 0), 0u)
      << out;
  EXPECT_EQ(out.find("hidden"), std::string::npos);
  EXPECT_NE(out.find(" - visible"), std::string::npos);
}

// A line whose arguments do not fit its format (possible only with a format
// text made at run time) is still logged, and logging does not throw.
TEST(Logger, UnformattableLineIsLoggedAsItsFormat) {
  testing::CaptureStreams cap;
  setLogger("info");
  // A named variable, since make_format_args takes its arguments by reference.
  int one = 1;
  EXPECT_NO_THROW(logFormatted("src/core/X.cpp", 7, loglevel::info, "{} and {}", fmt::make_format_args(one)));
  EXPECT_NE(masked(cap.out()).find("X:7 - {} and {} (log line not formatted: "), std::string::npos)
      << cap.out();
}

}  // namespace
}  // namespace orvalin::cutil
