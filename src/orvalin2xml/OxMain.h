#pragma once
// The driver of the compiler command: logger set-up and dispatch of
// `compile` and `info`. The executable's driver (CliMain) extends it with the
// other subcommands.
#include "orvalin2xml/OxOpts.h"

namespace orvalin::ox {

class OxMain {
 public:
  explicit OxMain(OxOpts& opts) : oxOpts_(opts) {}
  virtual ~OxMain() = default;
  OxMain(const OxMain&) = delete;
  OxMain& operator=(const OxMain&) = delete;

  /// Configures the console logger from --log and logs where the program runs from.
  void setLogger();

  /// The subcommand named on the command line, or nullptr.
  const cutil::OptionSet* getSubcommand() const;

  /// Runs `compile` or `info`; true when one of them was selected. Without a
  /// subcommand prints the "missing subcommand" error and sets status 1.
  virtual bool dispatch();

  /// False for a subcommand whose standard output carries something else
  /// (the language server's protocol): console log lines then go to stderr.
  virtual bool consoleOwnsStdout() const { return true; }

  /// The process exit status after dispatch.
  int exitStatus() const { return status_; }

 protected:
  OxOpts& oxOpts_;
  int status_ = 0;
};

}  // namespace orvalin::ox
