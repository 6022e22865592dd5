#pragma once
#include "cli/CliOpts.h"

namespace orvalin::cli {

/// The `lsp-server` subcommand; returns the process exit status. Its
/// --skarvo is accepted and not read: the server chooses its own definitions.
int runLspServer(const LspServerCmd& opts);

}  // namespace orvalin::cli
