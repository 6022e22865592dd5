#pragma once
// Shared by every fuzz target (each target includes it exactly once): makes
// every sanitizer report fatal, and keeps the decoders' red "cannot parse"
// lines and log output out of the fuzzer's own output.
#include <spdlog/sinks/null_sink.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/cutil/Logger.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=1"; }

namespace orvalin::fuzz {

/// Silences standard output and the logger. libFuzzer reports on standard
/// error, which stays open. ORVALIN_FUZZ_VERBOSE=1 keeps both, to see what a
/// finding printed.
inline void quietOutput() {
  if (const char* v = std::getenv("ORVALIN_FUZZ_VERBOSE"); v != nullptr && std::string(v) == "1") return;
  std::fflush(stdout);
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::abort();
  ::close(fd);
  cutil::setRootLogger(std::make_shared<spdlog::sinks::null_sink_mt>(), spdlog::level::off);
}

/// Stops the run with a message on standard error: libFuzzer records the
/// input as a crash.
[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", why.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace orvalin::fuzz
