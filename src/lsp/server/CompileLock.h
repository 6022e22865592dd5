#pragma once
// The process-wide compile lock as the server takes it: every compile and
// every read of a compile result's tables runs while it is held.
#include "core/CompileSession.h"

namespace orvalin::lsp {

core::CompileLock lockCompiles();

}  // namespace orvalin::lsp
