/*
 * Applies the parsed options: first the logger, then the one selected subcommand. dispatch()
 * recognises a subcommand by the address of its option set inside oxOpts_ and leaves the run's
 * result in status_.
 */
#include "orvalin2xml/OxMain.h"

#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "orvalin2xml/CompileCommand.h"
#include "orvalin2xml/InfoCommand.h"

namespace orvalin::ox {

void OxMain::setLogger() {
  cutil::setLogger(oxOpts_.log, !consoleOwnsStdout());
  OV_DEBUG("sourceLocation: {}", cutil::getCodeSourceLocation());
}

const cutil::OptionSet* OxMain::getSubcommand() const { return oxOpts_.selectedSubcommand(); }

bool OxMain::dispatch() {
  const cutil::OptionSet* sub = getSubcommand();
  if (sub == &oxOpts_.compile) {
    status_ = runCompile(oxOpts_.compile);
    return true;
  }
  if (sub == &oxOpts_.info) {
    status_ = runInfo(oxOpts_.info);
    return true;
  }
  // A selected subcommand that is neither of the two returns false with status_ untouched, so an
  // overriding dispatch() can still handle it; a null one is an error.
  if (sub == nullptr) {
    cutil::cliError("missing subcommand.  Try --help");
    status_ = 1;
  }
  return false;
}

}  // namespace orvalin::ox
