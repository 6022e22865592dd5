#include "cli/MarkdownCommand.h"

#include "cli/MarkdownGenerator.h"
#include "core/cutil/Console.h"
#include "core/cutil/StackThread.h"
#include "core/session/Missions.h"
#include "orvalin2xml/CoreChoice.h"

namespace orvalin::cli {

int runMarkdown(const MarkdownCmd& opts) {
  auto core = ox::getOrvalinCore(opts);
  // The option set leaves --mission-dir optional (it is shared with the other
  // subcommands); markdown cannot work without it.
  if (!opts.missionsDir) {
    cutil::cliError("Missing required option: mission-dir.  Try --help");
    return 1;
  }
  // An empty value (an unset shell variable) would name the file system's
  // root: the walk would read all of it, through /proc and /sys, for hours.
  if (opts.missionsDir->empty()) {
    cutil::cliError("Empty value for option: mission-dir.  Try --help");
    return 1;
  }
  core::Missions::createInstance(*opts.missionsDir, false);
  MarkdownGenerator generator(core, *opts.missionsDir, opts.destMissionDir.value_or(""));
  // One thread with the compile stack for the whole run, rather than one
  // new thread for each of its thousands of compiles; they still run one at
  // a time.
  cutil::runWithStack(cutil::kCompileStackBytes, [&] {
    // The families run in one fixed order, whatever the order of the flags.
    if (opts.all || opts.allMissions) generator.generateMissionPages(".orvalin");
    if (opts.all || opts.allMissionsXml) generator.generateMissionPages(".xml");
    if (opts.all || opts.behaviors) generator.generateBehaviorPages();
    if (opts.all || opts.universals) generator.generateUniversalsPage();
    if (opts.all || opts.units) generator.generateUnitsPage();
  });
  // Pages that could not be written and sources that could not be opened
  // make the run fail; sources that do not parse are documented as such and
  // do not.
  return generator.writeFailed() || generator.readFailed() ? 1 : 0;
}

}  // namespace orvalin::cli
