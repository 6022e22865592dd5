// The formatter on a generated mission of about 5 MB: in-process, the
// formatting time against the parse time of the same text; whole process,
// `orvalin prettify` against `jsonnetfmt` (Debian's jsonnet) on a Jsonnet
// file of the same size. Usage: bench_prettify [megabytes]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dsl/OrvalinSource.h"
#include "core/format/Prettify.h"
#include "core/parsing/grammar/Parser.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Builds synthetic text, times calls inside this process, then times child processes on files
// holding the same text. Both generators append numbered blocks until a byte target is reached,
// and main hands one mission string to the parser, the formatter and the file that the child
// reads. The mission must parse before anything is timed, because the formatter works on the
// parsed tree. Each printed time is the fastest of three runs, and a failed command is carried as
// -1 seconds. A failed parse or a failed orvalin run makes the exit status 1, while a failed
// jsonnetfmt only drops the comparison.
void appendLeg(std::string& out, int i) {
  const std::string n = std::to_string(i);
  out += "  # leg " + n + "\n";
  out += "  aggregate leg" + n + " {\n";
  out += "    '''Leg " + n + " of the survey.'''\n";
  out += "    arguments {\n";
  out += "      depth = " + std::to_string(10 + i % 30) + ".5 m '''target depth'''\n";
  out += "      gains [1 .. 4] = [1 none, 2 none,   3 none, 4 none]\n";
  out += "    }\n";
  out += "    run   in sequence repeat = 3\n";
  out += "    break if (depth >= 40 m or not abort and elapsed_ > 300 s)\n";
  out += "    behavior Pilot:Ascend id = \"up" + n + "\" {\n";
  out += "      run in parallel\n";
  out += "      set Ascend.ascentRate = 0.3 m/s # slow\n";
  out += "      set targetDepth = depth\n";
  out += "    }\n";
  out += "    readData strategy = \"MinPower\" { period (30 s) Nav:Gps.latitude }\n";
  out += "    sendData service = Normal ( depth ~ m, Nav:Gps.latitude ~ arcdeg )\n";
  out += "    syslog info \"leg " + n + " done at \" + depth ~ m\n";
  out += "  }\n";
}

// The size is tested before each leg, so the text passes the target by at most one leg and the
// closing brace. A target of 16 bytes or less, the length of the header, gives a mission with no
// legs.
std::string generateMission(size_t targetBytes) {
  std::string out = "mission Bench {\n";
  for (int i = 0; out.size() < targetBytes; ++i) appendLeg(out, i);
  return out + "}\n";
}

// Stops by the same rule as generateMission. The index in each field name keeps the names
// distinct, as Jsonnet rejects duplicate fields in one object, and each leg's own depth overrides
// the 10 it takes from base.
std::string generateJsonnet(size_t targetBytes) {
  std::string out = "local base = { depth: 10, speed: 1.5 };\n{\n";
  for (int i = 0; out.size() < targetBytes; ++i) {
    const std::string n = std::to_string(i);
    out += "  // leg " + n + "\n";
    out += "  leg" + n + ":   base + {\n";
    out += "    description: 'Leg " + n + " of the survey.',\n";
    out += "    depth: " + std::to_string(10 + i % 30) + ".5, gains: [1,2,   3, 4],\n";
    out += "    run: { mode: \"sequence\", repeat: 3 },\n";
    out += "    breakIf: 'depth >= 40 or not abort',\n";
    out += "    ascend: { id: 'up" + n + "', ascentRate: 0.3, targetDepth: self.depth },  // slow\n";
    out += "    report: [ 'leg " + n + " done', std.toString(" + n + ") ],\n";
    out += "  },\n";
  }
  return out + "}\n";
}

// Returns seconds. The minimum is used because other load on the machine can only lengthen a run,
// and 1e9 is a start value that any real run undercuts.
template <class F> double best(int runs, F&& f) {
  double b = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    b = std::min(b, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return b;
}

// The wall time of one run of a command whose output is discarded; -1 when
// it could not be run or failed.
double runCommand(const std::vector<std::string>& args) {
  // Text still buffered at the fork would exist in both processes, and freopen in the child
  // flushes the stream first, so it would be printed twice.
  std::fflush(stdout);
  const auto t0 = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    // execvp takes non-const pointers. These point into the strings of args, which stay alive
    // until the program is replaced.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // Reached only when execvp fails. _Exit skips the exit handlers and buffers copied from the
    // parent, and the nonzero status becomes -1 in the parent.
    std::_Exit(127);
  }
  int status = 0;
  // The fork result is tested first, since waitpid with a pid of -1 would wait for any child.
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  const double t = std::chrono::duration<double>(Clock::now() - t0).count();
  // A child ended by a signal has no exit status, so WIFEXITED is checked before WEXITSTATUS is
  // read.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

double bestOfCommand(int runs, const std::vector<std::string>& args) {
  double b = 1e9;
  for (int i = 0; i < runs; ++i) {
    double t = runCommand(args);
    // One failed run discards the whole measurement, even if earlier runs succeeded.
    if (t < 0) return -1;
    b = std::min(b, t);
  }
  return b;
}

std::string orvalinBinary() {
  // bench/bench_prettify beside src/orvalin in the build tree.
  return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "orvalin").string();
}

}  // namespace

int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::atof(argv[1]) : 5.0;
  const size_t bytes = static_cast<size_t>(mb * 1024 * 1024);
  const std::string mission = generateMission(bytes);
  orvalin::parser::grammar();

  orvalin::parser::ParseResult parsed = orvalin::parser::parse(mission);
  if (!parsed.ok()) {
    std::printf("the generated mission does not parse: %s\n", parsed.failure().trace().failure.msg().c_str());
    return 1;
  }
  // Built outside the timed lambda, so the format time doesn't include it.
  orvalin::dsl::OrvalinSource source(mission, "Bench.orvalin");
  std::string formatted;
  // The result is a temporary, so the time covers freeing the tree as well as building it.
  const double parseTime = best(3, [&] { (void)orvalin::parser::parse(mission); });
  // Each run formats the same tree, and the last text is kept so that its size can be printed.
  const double formatTime =
      best(3, [&] { formatted = orvalin::format::Prettify::apply(source, *parsed.value(), true); });
  std::printf("mission: %.2f MB, formatted %.2f MB\n", mission.size() / 1048576.0,
              formatted.size() / 1048576.0);
  std::printf("in process: parse %.3f s, format %.3f s, format/parse %.2f (goal <= 1)\n", parseTime,
              formatTime, formatTime / parseTime);

  const fs::path dir = fs::temp_directory_path() / ("orvalin-bench-prettify-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Missions");
  const fs::path missionFile = dir / "Missions" / "Bench.orvalin";
  const fs::path jsonnetFile = dir / "bench.jsonnet";
  // The temporary stream closes at the end of the statement, so the text is flushed before a child
  // opens the file.
  std::ofstream(missionFile, std::ios::binary) << mission;
  // The target is the mission's real size, not the requested one, so its overshoot is matched too.
  const std::string jsonnet = generateJsonnet(mission.size());
  std::ofstream(jsonnetFile, std::ios::binary) << jsonnet;

  const double prettify = bestOfCommand(3, {orvalinBinary(), "prettify", missionFile.string()});
  const double jsonnetfmt = bestOfCommand(3, {"jsonnetfmt", jsonnetFile.string()});
  std::printf("whole process: orvalin prettify %.3f s", prettify);
  // Either branch finishes the line begun above. A jsonnetfmt that isn't installed ends with
  // status 127 and arrives here as -1.
  if (jsonnetfmt > 0) {
    std::printf(", jsonnetfmt on %.2f MB of Jsonnet %.3f s, ratio %.2f (goal <= 1)\n",
                jsonnet.size() / 1048576.0, jsonnetfmt, prettify / jsonnetfmt);
  } else {
    std::printf(", jsonnetfmt not run (install Debian's jsonnet)\n");
  }
  fs::remove_all(dir);
  return prettify < 0 ? 1 : 0;
}
