#pragma once
// The language server's shared pool: a fixed number of workers, each with a
// stack big enough for a compile (the grammar and the checker recurse as deep
// as the source nests).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/cutil/StackThread.h"

namespace orvalin::lsp {

/// Somewhere to run a task later; the protocol layer posts continuations here.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> task) = 0;
};

/// A fixed number of worker threads taking tasks in the order posted. A task
/// that throws is logged and forgotten; the worker goes on.
class WorkerPool final : public Executor {
 public:
  explicit WorkerPool(size_t threads, size_t stackBytes = cutil::kCompileStackBytes);
  /// Drops the tasks not yet started and joins the workers.
  ~WorkerPool() override;
  void post(std::function<void()> task) override;
  /// Ends the workers after their current task; later posts are dropped.
  void stop();
  /// Runs every task posted, also those posted meanwhile, then ends the workers.
  void drainAndStop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  bool draining_ = false;
  std::vector<std::unique_ptr<cutil::StackThread>> threads_;
};

/// Runs each task at once on the posting thread (tests, fuzzing).
class InlineExecutor final : public Executor {
 public:
  void post(std::function<void()> task) override { task(); }
};

}  // namespace orvalin::lsp
