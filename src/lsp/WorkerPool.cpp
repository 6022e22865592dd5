/*
 * Runs posted tasks on a fixed set of threads started through pthreads, since std::thread has no
 * way to choose a stack size. post() queues a task and wakes one worker; work() takes tasks from
 * the front and runs them outside the lock. One mutex guards the queue and the two flags that end
 * the workers.
 */
#include "lsp/WorkerPool.h"

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/cutil/Logger.h"

namespace orvalin::lsp {

namespace {

void* runBody(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  try {
    (*body)();
  } catch (const std::exception& e) {
    OV_ERROR("thread ended by a failure: {}", e.what());
  } catch (...) {
    OV_ERROR("thread ended by an unknown failure");
  }
  return nullptr;
}

}  // namespace

StackThread::StackThread(std::function<void()> body, size_t stackBytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  // The body goes to the heap because this constructor can return before the new thread reads it;
  // runBody takes ownership.
  auto* arg = new std::function<void()>(std::move(body));
  int rc = pthread_create(&thread_, &attr, &runBody, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    joined_ = true;
    throw std::runtime_error(std::string("cannot start a thread: ") + std::strerror(rc));
  }
}

StackThread::~StackThread() { join(); }

void StackThread::join() {
  if (joined_) return;
  joined_ = true;
  pthread_join(thread_, nullptr);
}

WorkerPool::WorkerPool(size_t threads, size_t stackBytes) {
  if (threads == 0) threads = 1;
  for (size_t i = 0; i < threads; ++i)
    threads_.push_back(std::make_unique<StackThread>([this] { work(); }, stackBytes));
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  ready_.notify_all();
  for (auto& t : threads_) t->join();
}

void WorkerPool::drainAndStop() {
  {
    std::lock_guard lock(mutex_);
    draining_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t->join();
  // Sets stopping_ so that a later post() is dropped; the second round of joins returns at once
  // through joined_.
  stop();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || draining_ || !tasks_.empty(); });
      // While draining, a worker leaves once the queue is empty; stopping_ makes it leave even
      // with tasks left.
      if (stopping_ || tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      OV_ERROR("worker task failed: {}", e.what());
    } catch (...) {
      OV_ERROR("worker task failed");
    }
  }
}

}  // namespace orvalin::lsp
