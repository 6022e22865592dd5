/*
 * Hands control to the language server and returns its status.
 */
#include "cli/LspServerCommand.h"

#include "lsp/server/OVServerMain.h"

namespace orvalin::cli {

int runLspServer(const LspServerCmd&) { return lsp::OVServerMain::launchServer(); }

}  // namespace orvalin::cli
