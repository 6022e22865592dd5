#include "cli/PrettifyCommand.h"

#include "core/cutil/Console.h"
#include "orvalin2xml/CoreChoice.h"

namespace orvalin::cli {

int runPrettify(const PrettifyCmd& opts) {
  auto core = ox::getOrvalinCore(opts);
  (void)core;
  cutil::printLine("The prettify command is not available yet.");
  return 1;
}

}  // namespace orvalin::cli
