#include "cli/CliMain.h"

#include <malloc.h>

#include <exception>
#include <iostream>
#include <new>

#include "cli/LspServerCommand.h"
#include "cli/MarkdownCommand.h"
#include "cli/PrettifyCommand.h"
#include "core/cutil/CmdLine.h"
#include "core/cutil/Console.h"
#include "core/cutil/Text.h"

namespace orvalin::cli {

namespace {

// A one-shot command does its work on one large-stack thread at a time. That
// thread would get a malloc arena of its own, grown one page per system call;
// sharing the main arena grows the heap in large steps instead. The language
// server keeps per-thread arenas for its concurrent workers.
void useOneMallocArena() { ::mallopt(M_ARENA_MAX, 1); }

}  // namespace

bool CliMain::dispatch() {
  const cutil::OptionSet* sub = getSubcommand();
  if (sub != &opts_.lspServer) useOneMallocArena();
  if (sub == &opts_.prettify) {
    status_ = runPrettify(opts_.prettify);
    return true;
  }
  if (sub == &opts_.markdown) {
    status_ = runMarkdown(opts_.markdown);
    return true;
  }
  if (sub == &opts_.lspServer) {
    status_ = runLspServer(opts_.lspServer);
    return true;
  }
  return OxMain::dispatch();
}

namespace {

void reportUnexpected(const std::string& what) {
  std::cout.flush();
  std::cerr << "orvalin: error: " << cutil::toValidUtf8(what) << std::endl;
}

// Output that could not be written is a failure of the command.
int withOutputChecked(int status) {
  if (const auto failure = cutil::standardOutputFailure()) {
    std::cerr << "orvalin: error: could not write to standard output: " << *failure << std::endl;
    return 1;
  }
  return status;
}

}  // namespace

int cliMain(std::vector<std::string> arguments) {
  cutil::sayLoaderLinesOnce();
  try {
    CliOpts opts(std::move(arguments));
    CliMain main(opts);
    main.setLogger();
    main.dispatch();
    return withOutputChecked(main.exitStatus());
  } catch (const cutil::ExitRequest& exit) {
    return withOutputChecked(exit.status);
  } catch (const std::bad_alloc&) {
    reportUnexpected("out of memory");
  } catch (const std::exception& e) {
    reportUnexpected(e.what());
  } catch (...) {
    reportUnexpected("unexpected failure");
  }
  return 1;
}

}  // namespace orvalin::cli
