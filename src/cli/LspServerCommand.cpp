#include "cli/LspServerCommand.h"

#include "core/cutil/Console.h"

namespace orvalin::cli {

int runLspServer(const LspServerCmd&) {
  cutil::printLine("The lsp-server command is not available yet.");
  return 1;
}

}  // namespace orvalin::cli
