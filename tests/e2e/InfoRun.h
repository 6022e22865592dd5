#pragma once
// Runs `orvalin info` from the source directory, as the info case areas do.
#include <string>
#include <vector>

#include "Harness.h"

namespace orvalin::e2e {

/// `orvalin info <args>` from the source directory, so that --skarvo paths and
/// messages are relative; log times masked in both streams.
inline RunResult runInfo(std::vector<std::string> args) {
  args.insert(args.begin(), "info");
  RunOptions options;
  options.cwd = sourceDir();
  RunResult r = runOrvalin(args, options);
  r.err = maskLogTimes(r.err);
  r.out = maskLogTimes(r.out);
  return r;
}

}  // namespace orvalin::e2e
