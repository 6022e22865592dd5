#include "lsp/server/CompileLock.h"

namespace orvalin::lsp {

std::unique_lock<std::recursive_mutex> lockCompiles() {
  static std::recursive_mutex lock;
  return std::unique_lock(lock);
}

}  // namespace orvalin::lsp
