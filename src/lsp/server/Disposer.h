#pragma once
// Drops what a document no longer needs on a thread of its own: the previous
// compile of a long mission takes a good part of a millisecond to free, time
// the editor would otherwise wait for before the next change is compiled.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace orvalin::lsp {

class Disposer {
 public:
  static Disposer& instance();

  /// Releases `garbage` on the disposer's thread; inline when the thread is
  /// behind, so what waits stays small.
  void drop(std::shared_ptr<const void> garbage);

  /// Frees what waits, then ends the thread.
  ~Disposer();
  Disposer(const Disposer&) = delete;
  Disposer& operator=(const Disposer&) = delete;

 private:
  Disposer();
  void run();

  static constexpr size_t kMaxWaiting = 8;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<const void>> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvalin::lsp
