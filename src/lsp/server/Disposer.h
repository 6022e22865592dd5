#pragma once
// Frees what a document no longer needs where it costs the editor nothing.
// The previous compile of a long mission takes a good part of a millisecond
// to free. Freed on the reader thread once the diagnostics are out and no
// message waits, it costs nothing, and its memory comes back warm to the
// thread that compiles next; freed on another thread while the next compile
// runs, it slowed that compile by more than the freeing took. So what is
// dropped waits for the reader: collect() frees it there when the reader is
// idle, handOff() gives it to the disposer's own thread when more input waits.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace orvalin::lsp {

class Disposer {
 public:
  static Disposer& instance();

  /// Keeps `garbage` for collect() or handOff(). What nobody collects goes
  /// to the disposer's thread once a few drops wait.
  void drop(std::shared_ptr<const void> garbage);
  /// Frees what was dropped, on the calling thread.
  void collect();
  /// Has the disposer's thread free what was dropped; inline when the
  /// thread is behind, so what waits stays small.
  void handOff();

  /// Frees what waits, then ends the thread.
  ~Disposer();
  Disposer(const Disposer&) = delete;
  Disposer& operator=(const Disposer&) = delete;

 private:
  Disposer();
  void run();
  /// Moves what was dropped to the thread's queue; the caller holds the lock.
  /// False when the queue is full.
  bool queueDropped();

  static constexpr size_t kMaxDropped = 4;
  static constexpr size_t kMaxWaiting = 8;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<const void>> dropped_;  ///< for collect() or handOff()
  std::deque<std::shared_ptr<const void>> waiting_;  ///< for the thread
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvalin::lsp
