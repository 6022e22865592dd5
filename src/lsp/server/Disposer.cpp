#include "lsp/server/Disposer.h"

namespace orvalin::lsp {

Disposer& Disposer::instance() {
  static Disposer disposer;
  return disposer;
}

Disposer::Disposer() : thread_([this] { run(); }) {}

Disposer::~Disposer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Disposer::drop(std::shared_ptr<const void> garbage) {
  if (!garbage) return;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() < kMaxWaiting && !stopping_) {
      waiting_.push_back(std::move(garbage));
      garbage = nullptr;
    }
  }
  if (!garbage) {
    wake_.notify_one();
    return;
  }
  garbage.reset();  // the thread is behind: free it here
}

void Disposer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    while (!waiting_.empty()) {
      std::shared_ptr<const void> next = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      next.reset();
      lock.lock();
    }
    if (stopping_) return;
  }
}

}  // namespace orvalin::lsp
