#include "core/cutil/StackThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <utility>

namespace orvalin::cutil {

struct StackThread::State {
  std::function<void()> fn;
  std::exception_ptr error;
  pthread_t thread{};
  bool started = false;
  bool joined = false;
};

namespace {

void* trampoline(void* arg) {
  auto* s = static_cast<StackThread::State*>(arg);
  try {
    s->fn();
  } catch (...) {
    s->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

size_t currentStackBytes() {
  // The main thread's stack grows up to its limit. The library would find
  // that out by reading the process's whole memory map, which costs a
  // one-shot command more than the rest of its start-up checks together.
  if (::getpid() == ::gettid()) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      return static_cast<size_t>(limit.rlim_cur);
  }
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  size_t size = 0;
  void* addr = nullptr;
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

StackThread::StackThread(size_t stackBytes, std::function<void()> fn)
    : state_(new State{std::move(fn), {}, {}, false, false}) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, stackBytes) == 0)
      state_->started = pthread_create(&state_->thread, &attr, trampoline, state_) == 0;
    pthread_attr_destroy(&attr);
  }
  // No thread to be had (limits): the work still gets done, here.
  if (!state_->started) trampoline(state_);
}

void StackThread::join() {
  if (state_->started && !state_->joined) pthread_join(state_->thread, nullptr);
  state_->joined = true;
  if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
}

StackThread::~StackThread() {
  if (state_->started && !state_->joined) pthread_join(state_->thread, nullptr);
  delete state_;
}

void runWithStack(size_t stackBytes, const std::function<void()>& fn) {
  StackThread t(stackBytes, fn);
  t.join();
}

}  // namespace orvalin::cutil
