#include "cli/MarkdownCommand.h"

#include "core/cutil/Console.h"
#include "orvalin2xml/CoreChoice.h"

namespace orvalin::cli {

int runMarkdown(const MarkdownCmd& opts) {
  auto core = ox::getOrvalinCore(opts);
  (void)core;
  // The option set leaves --mission-dir optional (it is shared with the other
  // subcommands); markdown cannot work without it.
  if (!opts.missionsDir) {
    cutil::cliError("Missing required option: mission-dir.  Try --help");
    return 1;
  }
  cutil::printLine("The markdown command is not available yet.");
  return 1;
}

}  // namespace orvalin::cli
