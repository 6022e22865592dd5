// Whole-process speed and memory of `orvalin compile` (packaged definitions)
// on a generated mission of many aggregates, each with a run
// group and a "break if" condition, next to `xmllint --noout` on the
// equivalent XML, in the same run.
// Usage: bench_compile_vs_xmllint [megabytes [orvalin-binary]]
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

constexpr int kRuns = 5;

struct Sources {
  std::string mission;
  std::string xml;
  int aggregates = 0;
  long xmlElements = 0;
};

Sources generate(size_t targetBytes) {
  Sources s;
  s.mission.reserve(targetBytes + 4096);
  s.mission += "# Generated mission of many small aggregates.\nmission Many {\n";
  s.mission += "  '''Each aggregate runs in sequence until its condition breaks it.'''\n";
  s.xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Mission Id=\"Many\">\n";
  s.xml +=
      "  <Description>Each aggregate runs in sequence until its condition breaks it."
      "</Description>\n";
  s.xmlElements = 2;
  for (int i = 0; s.mission.size() < targetBytes; ++i) {
    const std::string n = std::to_string(i);
    const std::string depth = std::to_string(10 + i % 30);
    s.mission += "  aggregate leg" + n + " {\n";
    s.mission += "    run in sequence\n";
    s.mission += "    break if (Nav:Dvl.altitude < " + depth + " m or elapsed_ > 60 s)\n";
    s.mission += "  }\n";
    s.xml += "  <Aggregate Id=\"leg" + n +
             "\"><Sequence/><Break><Or><Lt><Var Name=\"Nav:Dvl.altitude\"/>"
             "<Num Unit=\"m\">" +
             depth +
             "</Num></Lt><Gt><Elapsed/><Num Unit=\"s\">60</Num></Gt>"
             "</Or></Break></Aggregate>\n";
    s.xmlElements += 11;
    ++s.aggregates;
  }
  s.mission += "}\n";
  s.xml += "</Mission>\n";
  return s;
}

using orvalin::bench::Run;
using orvalin::bench::runChild;

/// Median wall and CPU times and the largest peak RSS of each program over
/// kRuns runs. The programs take turns, so that a change of the machine's
/// load during the benchmark weighs on all of them alike.
std::vector<Run> measure(const std::vector<std::vector<std::string>>& programs, const fs::path& dir) {
  std::vector<std::vector<Run>> runs(programs.size());
  for (int i = 0; i < kRuns; ++i)
    for (size_t p = 0; p < programs.size(); ++p) runs[p].push_back(runChild(programs[p], dir));
  std::vector<Run> medians;
  for (std::vector<Run>& r : runs) {
    std::sort(r.begin(), r.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run m = r[kRuns / 2];
    std::vector<double> cpu;
    for (const Run& x : r) {
      m.maxRssKb = std::max(m.maxRssKb, x.maxRssKb);
      cpu.push_back(x.cpu);
    }
    std::sort(cpu.begin(), cpu.end());
    m.cpu = cpu[kRuns / 2];
    medians.push_back(m);
  }
  return medians;
}

void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

}  // namespace

int main(int argc, char** argv) {
  orvalin::bench::startLauncher();  // while this process is small
  const double mb = argc > 1 ? std::atof(argv[1]) : 4.3;
  const std::string binary = argc > 2 ? argv[2] : ORVALIN_BINARY;
  const Sources s = generate(static_cast<size_t>(mb * 1024 * 1024));

  char tmpl[] = "/tmp/orvalin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir(tmpl);
  write(dir / "m.orvalin", s.mission);
  write(dir / "m.xml", s.xml);
  // One small aggregate: what every compile pays before and after its mission
  // (loading the program and its libraries, the packaged definitions, exit).
  write(dir / "tiny.orvalin", "mission Tiny {\n  aggregate leg {\n    run in sequence\n  }\n}\n");

  // Packaged definitions: no --skarvo and no SKARVO_APP_DIR.
  unsetenv("SKARVO_APP_DIR");
  // One compile first, for its status line (was the mission checked?); every
  // timed compile then replaces an earlier output, as a user's next compile does.
  std::string out;
  {
    runChild({binary, "compile", "m.orvalin"}, dir);
    std::ifstream in(dir / "out.txt");
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::vector<Run> runs = measure({{binary, "compile", "m.orvalin"},
                                         {"xmllint", "--noout", "m.xml"},
                                         {binary, "compile", "tiny.orvalin"}},
                                        dir);
  const Run& compile = runs[0];
  const Run& xmllint = runs[1];
  const Run& tiny = runs[2];
  fs::remove_all(dir);

  // A compiled mission exits 0; the syntax road alone ends in "semantic
  // checking not available". Anything else means the mission did not parse.
  const bool compiled = compile.status == 0;
  const bool syntaxOnly =
      compile.status == 1 && out.find("Semantic checking is not available") != std::string::npos;
  if (!compiled && !syntaxOnly) {
    std::printf("orvalin compile exited with %d:\n%s\n", compile.status, out.c_str());
    return 1;
  }
  if (xmllint.status != 0) {
    std::printf("xmllint exited with %d (is libxml2-utils installed?)\n", xmllint.status);
    return 1;
  }
  const double srcMb = static_cast<double>(s.mission.size()) / (1024 * 1024);
  const double xmlMb = static_cast<double>(s.xml.size()) / (1024 * 1024);
  std::printf("mission: %.2f MB, %d aggregates; xml: %.2f MB, %ld elements\n", srcMb, s.aggregates, xmlMb,
              s.xmlElements);
  std::printf("orvalin compile (%s): %.3f s, %.1f MB/s (median of %d; goal >= 25 MB/s, stretch 50)\n",
              compiled ? "checked, XML written" : "syntax only", compile.seconds, srcMb / compile.seconds,
              kRuns);
  std::printf("xmllint --noout: %.3f s, %.1f MB/s\n", xmllint.seconds, xmlMb / xmllint.seconds);
  std::printf("compile / xmllint time: %.2f (goal <= 1); CPU %.3f s / %.3f s = %.2f\n",
              compile.seconds / xmllint.seconds, compile.cpu, xmllint.cpu, compile.cpu / xmllint.cpu);
  std::printf(
      "peak RSS: compile %.1f MB = %.1f x the source (goal <= 15 x); xmllint %.1f MB = %.1f x its input\n",
      static_cast<double>(compile.maxRssKb) / 1024,
      static_cast<double>(compile.maxRssKb) * 1024 / static_cast<double>(s.mission.size()),
      static_cast<double>(xmllint.maxRssKb) / 1024,
      static_cast<double>(xmllint.maxRssKb) * 1024 / static_cast<double>(s.xml.size()));
  std::printf(
      "start-up and exit (a one-aggregate mission, exit %d): %.3f s, CPU %.3f s, peak RSS %.1f MB"
      " = %.0f %% of the compile's time and %.0f %% of its peak RSS\n",
      tiny.status, tiny.seconds, tiny.cpu, static_cast<double>(tiny.maxRssKb) / 1024,
      100 * tiny.seconds / compile.seconds,
      100 * static_cast<double>(tiny.maxRssKb) / static_cast<double>(compile.maxRssKb));
  return 0;
}
