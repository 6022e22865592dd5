// Whole-process speed and memory of `orvalin markdown --gen-missions` and
// `--gen-missions-xml` over generated missions of about 100 lines that insert
// one another in short chains, against our vehicle application. The XML is
// what `orvalin compile` makes of the same missions (made before timing).
// Usage: bench_markdown_missions [missions [orvalin-binary]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;
constexpr int kPerDir = 100;
constexpr int kChain = 5;  // every fifth mission starts a new chain of inserts

// Gives a path without extension, relative to the mission directory, so that the source, the
// compiled file, the XML copy and the insert statement all share one stem. The integer division
// picks the directory: mission 250 becomes g2/Gen250.
std::string nameOf(int i) { return "g" + std::to_string(i / kPerDir) + "/Gen" + std::to_string(i); }

std::string mission(int i) {
  const std::string n = std::to_string(i);
  std::string s;
  s += "# Generated mission " + n + ": loiters, reads the CTD and counts.\n";
  s += "mission Gen" + n + " {\n";
  s += "  '''Generated mission number " + n + ".'''\n";
  s += "  arguments {\n";
  s += "    Speed = 1.5 m/s '''Cruise speed.'''\n";
  s += "    Depth = 12 m\n";
  s += "    Wait = 5 min '''Longest wait.'''\n";
  s += "  }\n";
  s += "  output {\n";
  s += "    Samples = 0 count\n";
  s += "  }\n";
  // A mission whose number divides by kChain inserts nothing, which ends the chain: 7 inserts 6, 6
  // inserts 5, and 5 stands alone, so a chain holds at most five missions. Mission 0 is such a
  // start, so i - 1 is never negative. As kPerDir is a multiple of kChain, no chain crosses a
  // directory.
  if (i % kChain != 0) {
    s += "  insert " + nameOf(i - 1) + ".orvalin id = \"ins" + n + "\" {\n";
    s += "    '''The previous mission of the chain.'''\n";
    s += "    redefineArg Wait = 2 min\n";
    s += "  }\n";
  }
  // Ids join the mission number and the loop index, such as hold7_3, so they stay distinct within
  // a mission and along its chain of inserts.
  for (int k = 0; k < 10; ++k) {
    const std::string id = n + "_" + std::to_string(k);
    s += "  behavior Pilot:Loiter id = \"hold" + id + "\" {\n";
    s += "    run in sequence\n";
    s += "    set radius = " + std::to_string(10 + k) + " m\n";
    s += "    set speed = 0.5 m/s\n";
    s += "  }\n";
    s += "  readData id = \"ctd" + id + "\" {\n";
    s += "    Science:Ctd.temperature\n";
    s += "  }\n";
    s += "  assign in sequence Samples = Samples + 1 count\n";
  }
  s += "}\n";
  return s;
}

using orvalin::bench::medianRun;
using orvalin::bench::readFile;
using orvalin::bench::Run;
using orvalin::bench::runChild;
using orvalin::bench::writeFile;

// The report's count line for `n` pages written from sources that parsed.
bool reportsAllOk(const fs::path& dir, int n) {
  // The leading spaces are part of the match: they keep a count that merely ends in the same
  // digits, such as 1100 when 100 is wanted, from passing.
  return readFile(dir / "out.txt").find("    " + std::to_string(n) + " OK") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  orvalin::bench::startLauncher();  // while this process is small
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const std::string binary = argc > 2 ? argv[2] : ORVALIN_BINARY;
  const std::string skarvo = std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app";

  // This must be a writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/orvalin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir(tmpl);
  size_t sourceBytes = 0;
  // All sources are on disk before the first compile starts, because a mission needs the one it
  // inserts. The byte total is later the divisor of the memory ratio.
  for (int i = 0; i < count; ++i) {
    std::string text = mission(i);
    sourceBytes += text.size();
    writeFile(dir / "m" / (nameOf(i) + ".orvalin"), text);
  }

  // The XML from our compiler, four compiles at a time.
  std::vector<pid_t> running;
  // Waits for the oldest child, not for whichever ends first. The exit status is not looked at
  // here: a failed compile is noticed below by its absent .ox file.
  auto reap = [&] {
    int status = 0;
    waitpid(running.front(), &status, 0);
    running.erase(running.begin());
  };
  for (int i = 0; i < count; ++i) {
    if (running.size() >= 4) reap();
    const std::string file = nameOf(i) + ".orvalin";
    const pid_t pid = fork();
    // The child leaves through _exit if it cannot start the compiler, so that it neither flushes
    // stdio buffers copied from the parent nor goes on with the parent's loop.
    if (pid == 0) {
      if (chdir((dir / "m").c_str()) != 0) _exit(127);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execlp(binary.c_str(), binary.c_str(), "compile", "--skarvo", skarvo.c_str(), "--mission-dir",
             (dir / "m").c_str(), file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    running.push_back(pid);
  }
  while (!running.empty()) reap();
  size_t xmlBytes = 0;
  int xmlFiles = 0;
  for (int i = 0; i < count; ++i) {
    const fs::path ox = dir / "m" / (nameOf(i) + ".ox");
    if (!fs::exists(ox)) continue;
    std::string xml = readFile(ox);
    xmlBytes += xml.size();
    ++xmlFiles;
    writeFile(dir / "x" / (nameOf(i) + ".xml"), xml);
    // Removed so that the m tree holds only sources again when the first timed run reads it.
    fs::remove(ox);
  }
  if (xmlFiles != count) {
    std::printf("only %d of %d generated missions compiled\n", xmlFiles, count);
    fs::remove_all(dir);
    return 1;
  }

  unsetenv("SKARVO_APP_DIR");
  const Run orv = medianRun({binary, "markdown", "--skarvo", skarvo, "--mission-dir", "m", "--markdown-dir",
                             "out/missions", "--gen-missions"},
                            dir, dir / "out", kRuns);
  // Checked before the second run starts, since both checks read the same out.txt.
  const bool orvOk = orv.status == 0 && reportsAllOk(dir, count);
  const Run xml = medianRun({binary, "markdown", "--skarvo", skarvo, "--mission-dir", "x", "--markdown-dir",
                             "outx/missions", "--gen-missions-xml"},
                            dir, dir / "outx", kRuns);
  const bool xmlOk = xml.status == 0 && reportsAllOk(dir, count);
  // Nothing below needs the files, so removing them here serves both the failure and the success
  // path.
  fs::remove_all(dir);
  if (!orvOk || !xmlOk) {
    std::printf("a run failed: --gen-missions status %d%s, --gen-missions-xml status %d%s\n", orv.status,
                orvOk ? "" : " (not all OK)", xml.status, xmlOk ? "" : " (not all OK)");
    return 1;
  }

  const double srcMb = static_cast<double>(sourceBytes) / (1024 * 1024);
  const double xmlMb = static_cast<double>(xmlBytes) / (1024 * 1024);
  // Mission 1 has an insert block, as four in five missions do, and so 106 lines; mission 0 would
  // give 102.
  const std::string sample = mission(1);
  std::printf("%d missions of %zu lines each: sources %.2f MB, their XML %.2f MB\n", count,
              static_cast<size_t>(std::count(sample.begin(), sample.end(), '\n')), srcMb, xmlMb);
  std::printf(
      "markdown --gen-missions:     %.3f s (median of %d; goal < 1 s; CPU %.3f s), peak RSS %.1f MB = %.1f x "
      "the sources (goal <= 40 x)\n",
      orv.seconds, kRuns, orv.cpu, static_cast<double>(orv.maxRssKb) / 1024,
      static_cast<double>(orv.maxRssKb) * 1024 / static_cast<double>(sourceBytes));
  std::printf(
      "markdown --gen-missions-xml: %.3f s (median of %d; goal < 1 s; CPU %.3f s), peak RSS %.1f MB = %.1f x "
      "the XML (goal <= 40 x)\n",
      xml.seconds, kRuns, xml.cpu, static_cast<double>(xml.maxRssKb) / 1024,
      static_cast<double>(xml.maxRssKb) * 1024 / static_cast<double>(xmlBytes));
  return 0;
}
