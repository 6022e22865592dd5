// The compile session: one compile at a time in the whole process, nested
// compiles on the compiling thread, nothing of one compile left for the next.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CompileSession.h"
#include "core/Missions.h"
#include "core/dsl/AstValidator.h"
#include "core/OrvalinCore.h"
#include "core/parsing/Ast.h"

using orvalin::core::CompileResultPtr;
using orvalin::core::CompileSession;
using orvalin::core::OrvalinCore;
using orvalin::core::SessionRecord;
using orvalin::dsl::makeSource;

namespace {

std::string readMission(const std::string& name) {
  std::ifstream in(std::string(ORVALIN_SOURCE_DIR) + "/testdata/missions/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using orvalin::dsl::Insertions;
using orvalin::dsl::MissionElemInserter;

class CompileSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OrvalinCore::setBaseResources(
        std::make_shared<orvalin::core::BaseResourcesDir>(std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app"));
    // The sample missions insert one another, as a front end finds them.
    orvalin::core::Missions::createInstance(std::string(ORVALIN_SOURCE_DIR) + "/testdata/missions", true);
  }
  // Compiles on a fresh facade, as the tool and the check do.
  static CompileResultPtr compile(const std::string& text, const std::string& name, bool syntaxOnly) {
    return OrvalinCore::create()->compile(makeSource(text, name), syntaxOnly);
  }
  static void expectSame(const CompileResultPtr& got, const CompileResultPtr& want) {
    ASSERT_TRUE(got && want);
    EXPECT_EQ(got->toString(), want->toString());
    // Two checks never share a resolver, so successes compare by what they hand on.
    if (got->asCompileSuccess() && want->asCompileSuccess()) {
      const auto& g = *got->asCompileSuccess();
      const auto& w = *want->asCompileSuccess();
      EXPECT_TRUE(*g.topLevel == *w.topLevel);
      EXPECT_EQ(g.xml, w.xml);
      return;
    }
    EXPECT_TRUE(*got == *want);
  }
};

// Lock is re-entrant three deep on one thread while a compile runs at each
// level, and no other thread gets it until the outermost level lets go.
TEST_F(CompileSessionTest, CompilesNestThreeDeepInsideTheLock) {
  const std::vector<std::pair<std::string, std::string>> levels = {
      {"StationKeeping", readMission("StationKeeping.orvalin")},
      {"DepthProfile", readMission("DepthProfile.orvalin")},
      {"lib/SurfaceFix", readMission("lib/SurfaceFix.orvalin")},
  };
  std::vector<CompileResultPtr> want;
  for (const auto& [name, text] : levels) want.push_back(compile(text, name, false));

  std::atomic<bool> otherGotIt{false};
  std::atomic<bool> otherStarted{false};
  std::thread other;
  std::vector<CompileResultPtr> got;
  Insertions& record = Insertions::instance();
  std::function<void(size_t)> level = [&](size_t depth) {
    auto lock = CompileSession::lock();
    // Stands for the insert being compiled at this level (names no mission).
    Insertions::Guard entry(record, "level" + std::to_string(depth),
                            MissionElemInserter{"level", 0, std::nullopt});
    const auto& [name, text] = levels[depth];
    // The outermost compile is a front end's, the others inserted missions'.
    got.push_back(depth == 0 ? OrvalinCore::create()->compileReentrant(makeSource(text, name))
                             : OrvalinCore::insertCompiler().compileReentrant(makeSource(text, name)));
    if (depth == 0) {
      other = std::thread([&] {
        otherStarted = true;
        auto lock = CompileSession::lock();
        otherGotIt = true;
      });
      while (!otherStarted) std::this_thread::yield();
    }
    if (depth + 1 < levels.size()) level(depth + 1);
    // Re-entrant compiles keep the record of the chain.
    else EXPECT_EQ(record.entries().size(), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt) << "another thread entered at depth " << depth;
  };
  level(0);
  other.join();
  EXPECT_TRUE(otherGotIt);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(levels[i].first);
    expectSame(got[i], want[i]);
  }
  // A front-end compile starts from an empty record.
  Insertions::Guard stale(record, "stale", MissionElemInserter{"stale", 0, std::nullopt});
  compile(levels[0].second, levels[0].first, true);
  EXPECT_TRUE(record.entries().empty());
}

// Two threads compiling different sources at the same time get exactly what
// each would get alone: the grammar's records of one parse never mix into the
// other's.
TEST_F(CompileSessionTest, ConcurrentCompilesGiveTheResultsOfOneAtATime) {
  struct Job {
    std::string name, text;
    bool syntaxOnly;
  };
  const std::vector<Job> jobs = {
      {"StationKeeping", readMission("StationKeeping.orvalin"), true},
      {"CtdTransect", readMission("CtdTransect.orvalin"), false},
      {"broken", "mission Broken {\n  insert A\n  behavior Pilot:Loiter { set radius = ( }\n}\n", true},
  };
  std::vector<CompileResultPtr> want;
  for (const auto& j : jobs) want.push_back(compile(j.text, j.name, j.syntaxOnly));

  constexpr int kRounds = 20;
  std::vector<std::vector<CompileResultPtr>> got(jobs.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < jobs.size(); ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) got[t].push_back(compile(jobs[t].text, jobs[t].name, jobs[t].syntaxOnly));
    });
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < jobs.size(); ++t) {
    SCOPED_TRACE(jobs[t].name);
    ASSERT_EQ(got[t].size(), static_cast<size_t>(kRounds));
    for (const auto& r : got[t]) expectSame(r, want[t]);
  }
}

// Every way into a compile waits for the lock that another thread holds.
TEST_F(CompileSessionTest, EveryCompileWaitsForTheLock) {
  const std::string text = readMission("DepthProfile.orvalin");
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"syntaxOnly", [&] { compile(text, "DepthProfile", true); }},
      {"full", [&] { compile(text, "DepthProfile", false); }},
      {"reentrant", [&] { OrvalinCore::create()->compileReentrant(makeSource(text, "DepthProfile")); }},
      {"insert", [&] { OrvalinCore::insertCompiler().compileReentrant(makeSource(text, "DepthProfile")); }},
      {"reload", [&] { OrvalinCore::create()->reloadBaseInfo(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> done{false};
    std::thread worker;
    {
      auto lock = CompileSession::lock();
      worker = std::thread([&] {
        c.run();
        done = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(done);
    }
    worker.join();
    EXPECT_TRUE(done);
  }
}

// A compile sees nothing of the one before: the same source gives the same
// result before and after compiles of other sources (with inserts, units,
// invoked behaviors and prefixes of their own), and the record of inserted
// missions starts empty.
TEST_F(CompileSessionTest, NothingOfOneCompileReachesTheNext) {
  const std::string plain = "mission Plain {\n  behavior Pilot:Loiter {\n    run in parallel\n    set radius = 3 m\n  }\n}\n";
  const CompileResultPtr before = compile(plain, "Plain", true);
  const CompileResultPtr beforeFull = compile(plain, "Plain", false);

  Insertions& record = Insertions::instance();
  {
    // As if a check had ended without cleaning up: the entry would refuse the
    // insert of DepthProfile as recursive.
    Insertions::Guard stale(record, "DepthProfile", MissionElemInserter{"X", 0, std::nullopt});
    const CompileResultPtr r = compile(readMission("StationKeeping.orvalin"), "StationKeeping", false);
    EXPECT_TRUE(record.entries().empty());
    EXPECT_NE(r->asCompileSuccess(), nullptr) << r->toString();
  }
  compile("mission Half {\n  insert Other\n  set x = (1 kg", "Half", false);

  expectSame(compile(plain, "Plain", true), before);
  expectSame(compile(plain, "Plain", false), beforeFull);
  const auto* parsed = before->asParseSuccess();
  ASSERT_NE(parsed, nullptr);
  EXPECT_TRUE(parsed->topLevel->insertTypes.empty());
  EXPECT_EQ(parsed->topLevel->invokedBehaviorIds, std::set<std::string>{"Pilot:Loiter"});
  EXPECT_EQ(parsed->topLevel->usedUnitNames, std::set<std::string>{"m"});
}

}  // namespace
