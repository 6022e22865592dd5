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
#include <string_view>
#include <thread>
#include <vector>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "core/OrvalinCore.h"
#include "core/cutil/Logger.h"
#include "core/dsl/AstValidator.h"
#include "core/parsing/ast/Ast.h"
#include "core/session/CompileSession.h"
#include "core/session/Missions.h"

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

// How many threads are inside the compile lock at one time, and the most
// ever seen. A thread counts once however deep it nests; each stays a
// little, so that a second one getting in at the same time shows.
class InsideTheLock {
 public:
  void enter() {
    if (depth()++ > 0) return;
    const int now = ++inside_;
    int most = most_;
    while (now > most && !most_.compare_exchange_weak(most, now)) {
    }
  }
  void leave() {
    if (--depth() == 0) --inside_;
  }
  // Enters, stays for `micros` (busy, so that the thread is not parked), leaves.
  void stay(int micros) {
    enter();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < until) {
    }
    leave();
  }
  int most() const { return most_; }

 private:
  static int& depth() {
    thread_local int d = 0;
    return d;
  }
  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
};

// Sees a compile from inside it: the debug lines that the compile facade
// writes only while it holds the lock (a parse ending, an inserted mission
// starting, a reload of the tables) make the writing thread stay inside for
// a while. The sink takes no lock of its own, so it orders nothing.
class InsideSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  explicit InsideSink(InsideTheLock& counter) : counter_(counter) {}
  int seen() const { return seen_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    for (std::string_view inside :
         {"compiler: Parsed.", "compileReentrant ", "starting general base info loading"})
      if (text.rfind(inside, 0) == 0) {
        ++seen_;
        counter_.stay(1000);
        return;
      }
  }
  void flush_() override {}

 private:
  InsideTheLock& counter_;
  std::atomic<int> seen_{0};
};

// Installs an InsideSink as the root logger at debug level for one test.
class WatchTheLock {
 public:
  WatchTheLock() : old_(spdlog::default_logger()), sink_(std::make_shared<InsideSink>(counter)) {
    orvalin::cutil::setRootLogger(sink_, spdlog::level::debug);
  }
  ~WatchTheLock() { spdlog::set_default_logger(old_); }
  WatchTheLock(const WatchTheLock&) = delete;
  WatchTheLock& operator=(const WatchTheLock&) = delete;
  int seen() const { return sink_->seen(); }

  InsideTheLock counter;

 private:
  std::shared_ptr<spdlog::logger> old_;
  std::shared_ptr<InsideSink> sink_;
};

class CompileSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OrvalinCore::setBaseResources(std::make_shared<orvalin::core::BaseResourcesDir>(
        std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app"));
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
// level, and no other thread gets it until the outermost level lets go:
// over many rounds, with threads compiling all the while, never more than
// one thread is inside.
TEST_F(CompileSessionTest, CompilesNestThreeDeepInsideTheLock) {
  const std::vector<std::pair<std::string, std::string>> levels = {
      {"StationKeeping", readMission("StationKeeping.orvalin")},
      {"DepthProfile", readMission("DepthProfile.orvalin")},
      {"lib/SurfaceFix", readMission("lib/SurfaceFix.orvalin")},
  };
  std::vector<CompileResultPtr> want;
  for (const auto& [name, text] : levels) want.push_back(compile(text, name, false));

  WatchTheLock watch;
  constexpr int kRounds = 20;
  std::atomic<bool> stop{false};
  std::atomic<int> othersDone{0};
  std::vector<std::thread> others;
  for (int t = 0; t < 3; ++t)
    others.emplace_back([&] {
      while (!stop) {
        compile(levels[2].second, levels[2].first, true);
        ++othersDone;
      }
    });

  Insertions& record = Insertions::instance();
  std::vector<CompileResultPtr> got;
  std::function<void(size_t)> level = [&](size_t depth) {
    auto lock = CompileSession::lock();
    // The outermost level is inside from here to its end, not only while
    // its compile writes.
    watch.counter.enter();
    // Stands for the insert being compiled at this level (names no mission).
    Insertions::Guard entry(record, "level" + std::to_string(depth),
                            MissionElemInserter{"level", 0, std::nullopt});
    const auto& [name, text] = levels[depth];
    // The outermost compile is a front end's, the others inserted missions'.
    got.push_back(depth == 0
                      ? OrvalinCore::create()->compileReentrant(makeSource(text, name))
                      : std::static_pointer_cast<CompileResultPtr::element_type>(
                            OrvalinCore::insertCompiler().compileInserted(makeSource(text, name)).result));
    if (depth + 1 < levels.size()) level(depth + 1);
    // Re-entrant compiles keep the record of the chain.
    else EXPECT_EQ(record.entries().size(), 3u);
    watch.counter.leave();
  };
  for (int round = 0; round < kRounds; ++round) {
    got.clear();
    level(0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(levels[i].first);
      expectSame(got[i], want[i]);
    }
    // Another compile gets in between two rounds.
    const int before = othersDone;
    while (othersDone == before) std::this_thread::yield();
  }
  stop = true;
  for (auto& t : others) t.join();
  EXPECT_EQ(watch.counter.most(), 1);
  EXPECT_GE(watch.seen(), kRounds * 3);

  // A front-end compile starts from an empty record.
  Insertions::Guard stale(record, "stale", MissionElemInserter{"stale", 0, std::nullopt});
  compile(levels[0].second, levels[0].first, true);
  EXPECT_TRUE(record.entries().empty());
}

// Threads compiling different sources at the same time get exactly what
// each would get alone: the grammar's records of one parse never mix into the
// other's, and never are two inside at once.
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

  WatchTheLock watch;
  constexpr int kRounds = 20;
  std::vector<std::vector<CompileResultPtr>> got(jobs.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < jobs.size(); ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r)
        got[t].push_back(compile(jobs[t].text, jobs[t].name, jobs[t].syntaxOnly));
    });
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < jobs.size(); ++t) {
    SCOPED_TRACE(jobs[t].name);
    ASSERT_EQ(got[t].size(), static_cast<size_t>(kRounds));
    for (const auto& r : got[t]) expectSame(r, want[t]);
  }
  EXPECT_EQ(watch.counter.most(), 1);
  EXPECT_GE(watch.seen(), kRounds * static_cast<int>(jobs.size()));
}

// Every way into a compile takes the lock: threads going in that way, and
// one that takes the lock itself, are never inside at the same time over
// many rounds.
TEST_F(CompileSessionTest, EveryWayIntoACompileIsAloneInTheLock) {
  const std::string text = readMission("DepthProfile.orvalin");
  struct Case {
    const char* name;
    std::function<void(OrvalinCore&)> run;
  };
  const std::vector<Case> cases = {
      {"syntaxOnly", [&](OrvalinCore& f) { f.compile(makeSource(text, "DepthProfile"), true); }},
      {"full", [&](OrvalinCore& f) { f.compile(makeSource(text, "DepthProfile"), false); }},
      {"reentrant", [&](OrvalinCore& f) { f.compileReentrant(makeSource(text, "DepthProfile")); }},
      {"insert",
       [&](OrvalinCore&) {
         OrvalinCore::insertCompiler().compileInserted(makeSource(text, "DepthProfile"));
       }},
      {"reload", [&](OrvalinCore& f) { f.reloadBaseInfo(); }},
  };
  constexpr int kThreads = 3;
  constexpr int kRounds = 15;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Facades are made before watching: making one loads nothing under the lock.
    std::vector<std::shared_ptr<OrvalinCore>> facades;
    for (int t = 0; t < kThreads; ++t) facades.push_back(OrvalinCore::create());
    WatchTheLock watch;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) c.run(*facades[t]);
        --running;
      });
    // Holds the lock itself as long as the others run.
    std::thread holder([&] {
      while (running > 0) {
        {
          auto lock = CompileSession::lock();
          watch.counter.stay(300);
        }
        // Lets the others in before taking it again.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    for (auto& th : threads) th.join();
    holder.join();
    EXPECT_EQ(watch.counter.most(), 1);
    EXPECT_GE(watch.seen(), kThreads * kRounds);
  }
}

// A compile sees nothing of the one before: the same source gives the same
// result before and after compiles of other sources (with inserts, units,
// invoked behaviors and prefixes of their own), and the record of inserted
// missions starts empty.
TEST_F(CompileSessionTest, NothingOfOneCompileReachesTheNext) {
  const std::string plain =
      "mission Plain {\n  behavior Pilot:Loiter {\n    run in parallel\n    set radius = 3 m\n  }\n}\n";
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
