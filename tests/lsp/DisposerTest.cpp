#include "lsp/server/Disposer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalin::lsp {
namespace {

/// Garbage that records the thread freeing it.
struct Freed {
  std::mutex mutex;
  std::vector<std::thread::id> by;
  std::shared_ptr<const void> make() {
    return std::shared_ptr<const void>(new int(0), [this](const void* p) {
      delete static_cast<const int*>(p);
      std::lock_guard lock(mutex);
      by.push_back(std::this_thread::get_id());
    });
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return by.size();
  }
  bool waitFor(size_t n) {
    for (int i = 0; i < 2000 && count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return count() >= n;
  }
};

TEST(Disposer, FreesOnTheCollectorOrElsewhereButAlwaysFrees) {
  Disposer& d = Disposer::instance();
  d.collect();
  const auto me = std::this_thread::get_id();
  {
    Freed f;
    d.drop(f.make());
    d.drop(f.make());
    EXPECT_EQ(f.count(), 0u);  // kept for the collector
    d.collect();
    EXPECT_EQ(f.by, (std::vector<std::thread::id>{me, me}));
  }
  {
    Freed f;
    d.drop(f.make());
    d.handOff();
    ASSERT_TRUE(f.waitFor(1));
    EXPECT_NE(f.by[0], me);
  }
  {
    // Nobody collects: after a few drops the thread frees them.
    Freed f;
    for (int i = 0; i < 5; ++i) d.drop(f.make());
    ASSERT_TRUE(f.waitFor(5));
    for (auto id : f.by) EXPECT_NE(id, me);
  }
}

}  // namespace
}  // namespace orvalin::lsp
