#pragma once
// The executable's driver: parses the command line, sets up logging and runs
// exactly one subcommand.
#include <string>
#include <vector>

#include "cli/CliOpts.h"
#include "orvalin2xml/OxMain.h"

namespace orvalin::cli {

class CliMain : public ox::OxMain {
 public:
  explicit CliMain(CliOpts& opts) : ox::OxMain(opts), opts_(opts) {}

  /// Runs `prettify`, `markdown` or `lsp-server`, else what OxMain runs.
  bool dispatch() override;
  bool consoleOwnsStdout() const override { return getSubcommand() != &opts_.lspServer; }

 private:
  CliOpts& opts_;
};

/// The whole program over `arguments` (without the program name); returns
/// the exit status. Every error is caught here: an unexpected one is reported
/// on standard error with status 1.
int cliMain(std::vector<std::string> arguments);

}  // namespace orvalin::cli
