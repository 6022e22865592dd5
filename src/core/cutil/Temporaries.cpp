#include "core/cutil/Temporaries.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace orvalin::cutil {

namespace {

// Plain storage and atomics only: `removeTemporaries` may run inside a
// signal handler, where neither a lock nor the heap may be touched. One
// command writes few files at a time.
constexpr int kSlots = 64;
enum : int { kFree, kFilling, kNoted, kRemoving };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

Slot slots[kSlots];

}  // namespace

int registerTemporary(std::string_view path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path.data(), path.size());
    slots[i].path[path.size()] = '\0';
    slots[i].state.store(kNoted, std::memory_order_release);
    return i;
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  int expected = kNoted;
  slots[slot].state.compare_exchange_strong(expected, kFree);
}

void removeTemporaries() {
  for (Slot& s : slots) {
    int expected = kNoted;
    if (s.state.compare_exchange_strong(expected, kRemoving)) ::unlink(s.path);
  }
}

}  // namespace orvalin::cutil
