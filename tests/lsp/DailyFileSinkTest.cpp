#include "lsp/server/DailyFileSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/cutil/Logger.h"

namespace orvalin::lsp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DailyFileSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ov-daily-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::shared_ptr<DailyFileSink> sink(std::chrono::system_clock::time_point* now,
                                      uint64_t maxBytes = DailyFileSink::Options{}.maxBytes) {
    DailyFileSink::Options o;
    o.dir = dir.string();
    o.now = [now] { return *now; };
    o.maxBytes = maxBytes;
    auto s = std::make_shared<DailyFileSink>(o);
    s->set_formatter(cutil::makeLogFormatter(false));
    return s;
  }
  void log(DailyFileSink& s, const std::string& text) {
    spdlog::details::log_msg msg(spdlog::source_loc{"src/lsp/X.cpp", 1, ""}, "t", spdlog::level::info, text);
    s.log(msg);
  }
  void age(const fs::path& p, std::chrono::hours by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
  }
  fs::path dir;
};

TEST_F(DailyFileSinkTest, AFileOfAnEarlierDayIsCopiedToItsDateThenEmptied) {
  fs::path current = dir / "orvalinls.log";
  { std::ofstream(current) << "old\n"; }
  age(current, 48h);
  auto now = std::chrono::system_clock::now();
  auto s = sink(&now);
  std::string dated = s->datedName(std::chrono::system_clock::now() - 48h);
  log(*s, "new");
  EXPECT_EQ(slurp(dir / dated), "old\n");
  std::string text = slurp(current);
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_NE(text.find(" INFO orvalin.lsp.X:1 - new\n"), std::string::npos) << text;
}

TEST_F(DailyFileSinkTest, AnExistingDatedFileIsLeftAndNothingIsLost) {
  fs::path current = dir / "orvalinls.log";
  { std::ofstream(current) << "old\n"; }
  age(current, 48h);
  auto now = std::chrono::system_clock::now();
  auto s = sink(&now);
  std::string dated = s->datedName(std::chrono::system_clock::now() - 48h);
  { std::ofstream(dir / dated) << "kept\n"; }
  log(*s, "new");
  EXPECT_EQ(slurp(dir / dated), "kept\n");
  EXPECT_EQ(slurp(current).rfind("old\n", 0), 0u);
}

TEST_F(DailyFileSinkTest, TheDayIsLookedAtOnlyEveryFiveMinutes) {
  auto now = std::chrono::system_clock::now();
  auto s = sink(&now);
  log(*s, "first");
  fs::path current = dir / "orvalinls.log";
  age(current, 48h);
  now += 4min;
  log(*s, "second");  // not looked at yet
  EXPECT_TRUE(fs::directory_iterator(dir) != fs::directory_iterator() &&
              std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 1);
  age(current, 48h);
  now += 2min;
  log(*s, "third");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  EXPECT_EQ(slurp(current).find("first"), std::string::npos);
}

TEST_F(DailyFileSinkTest, KeepsTheSevenNewestOfItsOwnFiles) {
  for (int day = 1; day <= 9; ++day) {
    fs::path p = dir / ("orvalinls2026-02-0" + std::to_string(day) + ".log");
    { std::ofstream(p) << day; }
    age(p, std::chrono::hours(24 * (20 - day)));
  }
  { std::ofstream(dir / "orvalinls-notadate.log") << "x"; }
  auto now = std::chrono::system_clock::now();
  auto s = sink(&now);
  log(*s, "x");
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"orvalinls-notadate.log", "orvalinls.log",
                                             "orvalinls2026-02-04.log", "orvalinls2026-02-05.log",
                                             "orvalinls2026-02-06.log", "orvalinls2026-02-07.log",
                                             "orvalinls2026-02-08.log", "orvalinls2026-02-09.log"}));
}

// The records of each file, by their message.
std::vector<std::string> messages(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l.substr(l.find(" - ") + 3));
  return out;
}

TEST_F(DailyFileSinkTest, PastItsBoundTheCurrentFileBecomesItsFirstCopyAndANewOneBegins) {
  using V = std::vector<std::string>;
  const fs::path current = dir / "orvalinls.log";
  const fs::path copy = dir / "orvalinls.1.log";
  { std::ofstream(dir / "orvalinls2026-02-01.log") << "a day\n"; }
  auto now = std::chrono::system_clock::now();
  // A record is some 45 bytes: the third passes the bound.
  auto s = sink(&now, 100);
  struct Step {
    std::string record;
    V current, copy;
  };
  const std::vector<Step> steps = {
      {"r1", {"r1"}, {}},
      {"r2", {"r1", "r2"}, {}},
      {"r3", {}, {"r1", "r2", "r3"}},
      {"r4", {"r4"}, {"r1", "r2", "r3"}},
      {"r5", {"r4", "r5"}, {"r1", "r2", "r3"}},
      {"r6", {}, {"r4", "r5", "r6"}},  // the older copy is replaced
      {"r7", {"r7"}, {"r4", "r5", "r6"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.record);
    log(*s, step.record);
    EXPECT_EQ(messages(current), step.current);
    EXPECT_EQ(messages(copy), step.copy);
  }
  EXPECT_EQ(slurp(dir / "orvalinls2026-02-01.log"), "a day\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(DailyFileSinkTest, ACurrentFileAlreadyPastItsBoundIsMovedAsideWithTheFirstRecord) {
  const fs::path current = dir / "orvalinls.log";
  { std::ofstream(current) << std::string(150, 'x') << " - old\n"; }
  auto now = std::chrono::system_clock::now();
  auto s = sink(&now, 100);
  log(*s, "new");
  EXPECT_EQ(messages(dir / "orvalinls.1.log"), (std::vector<std::string>{"old", "new"}));
  log(*s, "next");
  EXPECT_EQ(messages(current), (std::vector<std::string>{"next"}));
}

}  // namespace
}  // namespace orvalin::lsp

namespace orvalin::lsp {
namespace {

// While a hold is open, low records wait and go out in their order; a
// warning writes what waits at once; nested holds write when the last ends.
TEST(DailyFileSinkHoldTest, RecordsWaitForTheLastHoldUnlessAWarningComes) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("ov-hold-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto previous = spdlog::default_logger();
  DailyFileSink::Options o;
  o.dir = dir.string();
  auto s = std::make_shared<DailyFileSink>(o);
  s->set_formatter(cutil::makeLogFormatter(false));
  cutil::setRootLogger(s, spdlog::level::debug);
  const fs::path file = dir / "orvalinls.log";
  auto lines = [&] {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l.substr(l.find(" - ") + 3));
    return out;
  };
  using V = std::vector<std::string>;
  {
    DailyFileSink::Hold outer;
    OV_DEBUG("one");
    {
      DailyFileSink::Hold inner;
      OV_INFO("two");
    }
    EXPECT_EQ(lines(), V{});
    OV_WARN("three");
    EXPECT_EQ(lines(), (V{"one", "two", "three"}));
    OV_DEBUG("four");
    EXPECT_EQ(lines(), (V{"one", "two", "three"}));
  }
  EXPECT_EQ(lines(), (V{"one", "two", "three", "four"}));
  OV_DEBUG("five");
  EXPECT_EQ(lines(), (V{"one", "two", "three", "four", "five"}));
  spdlog::set_default_logger(previous);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvalin::lsp
