// Parses a generated mission of several megabytes with `parser::parse` and
// prints the speed of a successful parse and the peak memory it needs,
// relative to the source size. Usage: bench_parse_mission [megabytes]
#include <cstdlib>
#include <string>

#include "ParseBench.h"

namespace {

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
  out += "      heading [0 .. 3] = [0 deg, 90 deg, nav:bearing[" + std::to_string(i % 4) + "], 270 deg]\n";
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
  return bench::runParseBench(generate(static_cast<size_t>(mb * 1024 * 1024)));
}
