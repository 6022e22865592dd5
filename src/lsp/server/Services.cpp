/*
 * Keeps the latest workspace root behind a mutex, so different threads may set and read it; a
 * reload merely checks that some root was recorded.
 */
#include "lsp/server/Services.h"

#include <stdexcept>

namespace orvalin::lsp {

void RootOnlyCompileService::createOrvalinCore(const std::string& rootUri) {
  std::lock_guard lock(mutex_);
  rootUri_ = rootUri;
}

void RootOnlyCompileService::reloadBaseInfo() {
  std::lock_guard lock(mutex_);
  if (!rootUri_) throw std::runtime_error("the server is not initialized yet");
}

std::optional<std::string> RootOnlyCompileService::rootUri() const {
  std::lock_guard lock(mutex_);
  return rootUri_;
}

}  // namespace orvalin::lsp
