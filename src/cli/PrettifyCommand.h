#pragma once
#include "cli/CliOpts.h"

namespace orvalin::cli {

/// The `prettify` subcommand; returns the process exit status.
int runPrettify(const PrettifyCmd& opts);

}  // namespace orvalin::cli
