#include "lsp/server/CompileLock.h"

#include "core/CompileSession.h"

namespace orvalin::lsp {

std::unique_lock<std::recursive_mutex> lockCompiles() { return core::CompileSession::lock(); }

}  // namespace orvalin::lsp
