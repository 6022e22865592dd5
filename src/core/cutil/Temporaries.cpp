#include "core/cutil/Temporaries.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace orvalin::cutil {

namespace {

// The names of the temporary files not yet renamed into place, for the
// signal handler to remove. A name is registered before its file is created
// and let go after the file is renamed or removed, so that no moment leaves a
// file the handler does not know.
//
// The handler may not lock: a thread changing the list blocks the signals
// while it does (so the handler never interrupts a change in its own thread)
// and raises `busy`; the handler raises `dying` and waits for `busy` to drop.
// A change that finds `dying` raised never starts: the process is ending.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Temporaries {
  std::mutex mutex;
  std::atomic<int> busy{0};
  std::atomic<int> dying{0};
  std::atomic<int> cleaned{0};
  std::vector<char*> names;  // malloc'd; null where a slot is free
};
constinit Temporaries temporaries;

sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  return set;
}

/// A change of the list: the cleanup signals blocked in this thread, the
/// other threads kept out, the handler told to wait.
class TemporariesChange {
 public:
  TemporariesChange() {
    sigset_t set = cleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    temporaries.mutex.lock();
    temporaries.busy.store(1);
    if (temporaries.dying.load()) {
      // A handler in another thread removes the files and ends the process.
      temporaries.busy.store(0);
      for (;;) ::pause();
    }
  }
  ~TemporariesChange() {
    temporaries.busy.store(0);
    temporaries.mutex.unlock();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  TemporariesChange(const TemporariesChange&) = delete;
  TemporariesChange& operator=(const TemporariesChange&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

size_t registerTemporary(const std::string& name) {
  char* copy = static_cast<char*>(std::malloc(name.size() + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, name.c_str(), name.size() + 1);
  TemporariesChange change;
  auto& names = temporaries.names;
  auto free = std::find(names.begin(), names.end(), nullptr);
  if (free != names.end()) {
    *free = copy;
    return static_cast<size_t>(free - names.begin());
  }
  names.push_back(copy);
  return names.size() - 1;
}

void unregisterTemporary(size_t& slot) {
  if (slot == kNoTemporarySlot) return;
  char* name = nullptr;
  {
    TemporariesChange change;
    std::swap(name, temporaries.names[slot]);
  }
  std::free(name);
  slot = kNoTemporarySlot;
}

namespace {

extern "C" void removeTemporariesAndDie(int sig) {
  const int saved = errno;
  if (temporaries.dying.exchange(1) == 0) {
    while (temporaries.busy.load() != 0) {
    }
    for (char* name : temporaries.names)
      if (name) ::unlink(name);
    temporaries.cleaned.store(1);
  } else {
    // Another thread's handler is removing them.
    while (temporaries.cleaned.load() == 0) {
    }
  }
  // Ends by the signal itself once the handler returns, which unblocks it.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = saved;
}

}  // namespace

void removeTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndDie;
  action.sa_mask = cleanupSignalSet();
  for (int sig : kCleanupSignals) {
    struct sigaction was {};
    if (::sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void endBySignalLeavingNoTemporary(int sig) {
  // No cleanup signal may interrupt the cleanup in this thread (its handler
  // would wait for this very cleanup), and `sig` must reach the process at once.
  sigset_t blocked = cleanupSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
  removeTemporariesAndDie(sig);
  ::_exit(128 + sig);
}

void endByBrokenPipe() { endBySignalLeavingNoTemporary(SIGPIPE); }

}  // namespace orvalin::cutil
