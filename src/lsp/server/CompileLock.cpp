/*
 * Forwards to the compile session's lock, so both names share one lock.
 */
#include "lsp/server/CompileLock.h"

namespace orvalin::lsp {

core::CompileLock lockCompiles() { return core::CompileSession::lock(); }

}  // namespace orvalin::lsp
