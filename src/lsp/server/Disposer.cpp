/*
 * Holds released objects in two queues under one mutex: drop() fills the first, collect() empties
 * it on the calling thread, and handOff() or a fifth uncollected drop moves it to the second,
 * which run() drains. These paths give up the lock before freeing anything, so a destructor that
 * drops something again cannot deadlock.
 */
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
  // run() tests stopping_ only once waiting_ is empty, so the join also waits until everything
  // queued has been freed.
  thread_.join();
  dropped_.clear();
}

void Disposer::drop(std::shared_ptr<const void> garbage) {
  if (!garbage) return;
  std::deque<std::shared_ptr<const void>> late;
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    dropped_.push_back(std::move(garbage));
    if (dropped_.size() <= kMaxDropped) return;
    // Nobody collects: the thread takes it.
    queued = queueDropped();
    if (!queued) late.swap(dropped_);
  }
  if (queued) wake_.notify_one();
  // Otherwise `late` is freed here, the thread being behind.
}

void Disposer::collect() {
  std::deque<std::shared_ptr<const void>> mine;
  {
    std::lock_guard lock(mutex_);
    mine.swap(dropped_);
  }
  // Freed here, outside the lock, in the order dropped.
  while (!mine.empty()) mine.pop_front();
}

void Disposer::handOff() {
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    if (dropped_.empty()) return;
    queued = queueDropped();
  }
  if (queued) wake_.notify_one();
  else collect();
}

bool Disposer::queueDropped() {
  // All or nothing: with 5 waiting and 4 dropped, 9 exceeds 8, so nothing moves and the caller
  // frees instead.
  if (stopping_ || waiting_.size() + dropped_.size() > kMaxWaiting) return false;
  for (auto& g : dropped_) waiting_.push_back(std::move(g));
  dropped_.clear();
  return true;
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
