#pragma once
// Threads for the language server: a fixed pool of workers and single
// threads, all with stacks big enough for a compile (the grammar and the
// checker recurse as deep as the source nests).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace orvalin::lsp {

/// Stack of every server thread: compiles nest deeply.
inline constexpr size_t kCompileStackBytes = size_t{64} << 20;

/// Somewhere to run a task later; the protocol layer posts continuations here.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> task) = 0;
};

/// One joinable thread with a stack of `stackBytes`. The destructor joins.
class StackThread {
 public:
  StackThread(std::function<void()> body, size_t stackBytes = kCompileStackBytes);
  ~StackThread();
  StackThread(const StackThread&) = delete;
  StackThread& operator=(const StackThread&) = delete;
  void join();

 private:
  pthread_t thread_{};
  bool joined_ = false;
};

/// A fixed number of worker threads taking tasks in the order posted. A task
/// that throws is logged and forgotten; the worker goes on.
class WorkerPool final : public Executor {
 public:
  explicit WorkerPool(size_t threads, size_t stackBytes = kCompileStackBytes);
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
  std::vector<std::unique_ptr<StackThread>> threads_;
};

/// Runs each task at once on the posting thread (tests, fuzzing).
class InlineExecutor final : public Executor {
 public:
  void post(std::function<void()> task) override { task(); }
};

}  // namespace orvalin::lsp
