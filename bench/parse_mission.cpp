// Parses a generated mission of several megabytes with `parser::parse` and
// prints the speed of a successful parse and the peak memory it needs,
// relative to the source size. Usage: bench_parse_mission [megabytes]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/parsing/Parser.h"

namespace {

long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

/// One survey lane: every construct of the mission and expression grammars.
void appendLane(std::string& out, int i) {
  const std::string n = std::to_string(i);
  out += "  # lane " + n + " of the box\n";
  out += "  aggregate lane" + n + " {\n";
  out += "    '''Lane " + n + " of the survey box, flown at constant depth.'''\n";
  out += "    arguments {\n";
  out += "      depth = " + std::to_string(10 + i % 30) + ".5 meter '''target depth'''\n";
  out += "      speed = $cruise m/s\n";
  out += "      target = customUri \"nav/waypoint/" + n + "\"\n";
  out += "      heading [0 .. 3] = [0 deg, 90 deg, nav:bearing[" + std::to_string(i % 4) +
         "], 270 deg]\n";
  out += "      gains [1 .. 4] = {1..2: 0.5 none, 3..4: [true, false],}\n";
  out += "    }\n";
  out += "    output { reached" + n + " = false }\n";
  out += "    run in sequence repeat = 3\n";
  out += "    break if ('''too deep''' nav:depth >= 40 m or not (isNaN nav:alt) and elapsed t" + n +
         " > 300 s)\n";
  out += "    preemptive (sensor:alarm == true)\n";
  out += "    aggregate {\n";
  out += "      run when (elapsed_ > 20 second and abs(nav:roll - 2 deg) < 5 deg)\n";
  out += "      timeout duration = laneTime\n";
  out += "    }\n";
  out += "    macro sweep" + n + " = 1 .. 4 {\n";
  out += "      aggregate { run while (lane:index[2] % 2 none != 0 none) }\n";
  out += "    }\n";
  out += "  }\n";
}

std::string generate(size_t targetBytes) {
  std::string out;
  out.reserve(targetBytes + 4096);
  out += "# Generated survey mission.\nmission Survey {\n";
  out += "  '''A survey of many lanes.'''\n";
  out += "  arguments { cruise = 1.5 m/s  maxDepth = 40 m }\n";
  out += "  timeout duration = missionTime {\n    aggregate abort { run in parallel }\n  }\n";
  for (int i = 0; out.size() < targetBytes; ++i) appendLane(out, i);
  out += "}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::atof(argv[1]) : 6.0;
  std::string text = generate(static_cast<size_t>(mb * 1024 * 1024));
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  auto source = std::make_shared<const orvalin::core::SourceText>(std::move(text));
  orvalin::parser::grammar();  // build the rules outside the timing
  const long before = maxRssKb();

  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = orvalin::parser::parse(source);
    const auto t1 = std::chrono::steady_clock::now();
    if (!r.ok()) {
      std::printf("parse failed: %s\n", r.failure().trace().failure.msg().c_str());
      return 1;
    }
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  const long after = maxRssKb();
  const double bytes = static_cast<double>(source->byteSize());
  std::printf("source: %.2f MB, %zu lines\n", bytes / (1024 * 1024), lines);
  std::printf("parse: %.3f s, %.1f MB/s (best of 3; goal >= 25 MB/s)\n", best,
              bytes / (1024 * 1024) / best);
  std::printf("peak memory of a parse: %.1f MB, %.1f x the source (goal <= 40 x)\n",
              static_cast<double>(after - before) / 1024,
              static_cast<double>(after - before) * 1024 / bytes);
  return 0;
}
