#pragma once
// The timing part shared by the parse benchmarks: parses a generated source
// five times and prints the best speed and the peak memory of a parse
// relative to the source size.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/parsing/grammar/Parser.h"

namespace bench {

/// Parses timed; the best counts, since other work on a shared machine only
/// ever slows a run down.
inline constexpr int kRuns = 5;

inline long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

/// `describe` adds benchmark-specific facts about the parsed root to the
/// "source:" line (empty for none).
inline int runParseBench(
    std::string text, const std::function<std::string(const orvalin::ast::OrvalinTopLevel&)>& describe = {}) {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  auto source = std::make_shared<const orvalin::core::SourceText>(std::move(text));
  orvalin::parser::grammar();  // build the rules outside the timing
  const long before = maxRssKb();

  double best = 1e9;
  std::string facts;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = orvalin::parser::parse(source);
    const auto t1 = std::chrono::steady_clock::now();
    if (!r.ok()) {
      std::printf("parse failed: %s\n", r.failure().trace().failure.msg().c_str());
      return 1;
    }
    if (describe) facts = describe(*r.value());
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  const long after = maxRssKb();
  const double bytes = static_cast<double>(source->byteSize());
  std::printf("source: %.2f MB, %zu lines%s\n", bytes / (1024 * 1024), lines, facts.c_str());
  std::printf("parse: %.3f s, %.1f MB/s (best of %d; goal >= 25 MB/s)\n", best, bytes / (1024 * 1024) / best,
              kRuns);
  std::printf("peak memory of a parse: %.1f MB, %.1f x the source (goal <= 40 x)\n",
              static_cast<double>(after - before) / 1024, static_cast<double>(after - before) * 1024 / bytes);
  return 0;
}

}  // namespace bench
