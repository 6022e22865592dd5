// The debug lines that tell what the facade and the registry did.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/cutil/Logger.h"
#include "core/session/Missions.h"

using orvalin::core::Missions;
using orvalin::core::OrvalinCore;

namespace {

// Sends the root logger's output at debug level into a ring buffer in memory, runs a registry or
// facade call and then searches the buffered lines. The buffer keeps the last 64 messages, so a
// test that logs more would lose its earliest ones. TearDown sets the logger up anew, so that
// later tests do not write into this sink.
class FacadeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    // Just the message, without time or level, so that whole lines can be compared.
    sink_->set_pattern("%v");
    orvalin::cutil::setRootLogger(sink_, spdlog::level::debug);
  }
  void TearDown() override { orvalin::cutil::setLogger("info"); }
  std::vector<std::string> lines() const { return sink_->last_formatted(); }
  // The sink's formatter may end a line with a line break, so both forms match.
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
      if (l == line || l == line + "\n") return true;
    return false;
  }
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(FacadeLogTest, RegistryLogsItsDirectoryAndEveryLookup) {
  Missions::createInstance("/nowhere/m", true);
  Missions::instance().resolveMissionSource("sub/x");
  auto l = lines();
  EXPECT_TRUE(has(l, "Missions: missionsDir=`/nowhere/m`"));
  EXPECT_TRUE(has(l, "resolveMissionSource: path=`/nowhere/m/sub/x.orvalin`"));
}

TEST_F(FacadeLogTest, CompilesLogTheirSyntaxOutcome) {
  OrvalinCore core(std::make_shared<orvalin::core::BaseResourcesDir>("/nonexistent"));
  core.compileReentrant(orvalin::dsl::makeSource("not a mission", "lib/inner"));
  auto l = lines();
  EXPECT_TRUE(has(l, "compileReentrant lib/inner"));
  EXPECT_TRUE(has(l, "compiler: Parsed.Failure"));
}

}  // namespace
