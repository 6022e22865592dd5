#pragma once
// The server's hold on the process-wide compile lock: every compile, every
// look at the open documents and the reload of the definitions run under it,
// one at a time. It is re-entrant: a compile of an inserted mission takes it
// again on the same thread. It is the compile session's lock.
#include "core/session/CompileSession.h"

namespace orvalin::lsp {

/// Holds the compile lock until the returned guard goes.
core::CompileLock lockCompiles();

}  // namespace orvalin::lsp
