#pragma once
#include "cli/CliOpts.h"

namespace orvalin::cli {

/// The `markdown` subcommand; returns the process exit status.
int runMarkdown(const MarkdownCmd& opts);

}  // namespace orvalin::cli
