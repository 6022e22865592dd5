// Whole-process start-up of each command on the smallest input, packaged
// definitions: what every use of the tool pays before and after its work
// (loading the program, the definitions, exit). Only the XML reader of
// `markdown --gen-missions-xml` loads the XML check and its libraries.
// Then `compile` of the one-aggregate mission and `xmllint --noout` on a
// one-element file take turns, a peer's start-up beside ours.
// Usage: bench_startup [orvalin-binary]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 21;
constexpr double kGoalCpuMs = 8;
constexpr double kGoalRssMb = 8;
constexpr int kPairs = 30;
constexpr double kGoalPeerRatio = 2;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Command {
  const char* label;
  std::vector<std::string> args;
  bool goal;  ///< held to the start-up goal
};

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  orvalin::bench::startLauncher();
  const std::string binary = argc > 1 ? argv[1] : ORVALIN_BINARY;
  // The language server reads requests from standard input: at its end it stops.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;

  char tmpl[] = "/tmp/orvalin-startup-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir(tmpl);
  const std::string tiny = "mission Tiny {\n  aggregate leg {\n    run in sequence\n  }\n}\n";
  write(dir / "tiny.orvalin", tiny);
  write(dir / "one.xml", "<a/>\n");
  write(dir / "xml" / "Tiny.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Mission xmlns=\"Kelvane\" Id=\"Tiny\">\n"
        "    <Aggregate Id=\"leg\">\n        <Sequence/>\n    </Aggregate>\n</Mission>\n");
  unsetenv("SKARVO_APP_DIR");

  const std::vector<Command> commands = {
      {"--version", {"--version"}, true},
      {"compile (one aggregate)", {"compile", "tiny.orvalin"}, true},
      {"prettify (one aggregate)", {"prettify", "tiny.orvalin"}, true},
      {"info --modules", {"info", "--modules"}, true},
      {"info --units", {"info", "--units"}, true},
      {"lsp-server (no request)", {"lsp-server"}, true},
      {"markdown of one XML mission",
       {"markdown", "--mission-dir", "xml", "--markdown-dir", "out/missions", "--gen-missions-xml"},
       false},
  };
  std::printf("%-30s %9s %9s %9s  (median of %d; goal: CPU <= %.0f ms, peak RSS <= %.0f MB)\n", "command",
              "wall ms", "CPU ms", "RSS MB", kRuns, kGoalCpuMs, kGoalRssMb);
  bool failed = false;
  for (const Command& c : commands) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<double> wall, cpu;
    long rss = 0;
    int status = 0;
    for (int i = 0; i < kRuns; ++i) {
      const orvalin::bench::Run r = orvalin::bench::runChild(argv, dir);
      wall.push_back(r.seconds * 1000);
      cpu.push_back(r.cpu * 1000);
      rss = std::max(rss, r.maxRssKb);
      status = std::max(status, r.status);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const double rssMb = static_cast<double>(rss) / 1024;
    const double cpuMs = cpu[kRuns / 2];
    const char* verdict = !c.goal ? "" : (cpuMs <= kGoalCpuMs && rssMb <= kGoalRssMb ? "  ok" : "  over");
    std::printf("%-30s %9.1f %9.1f %9.1f%s%s\n", c.label, wall[kRuns / 2], cpuMs, rssMb, verdict,
                status != 0 ? "  (exit status not 0)" : "");
    failed = failed || status != 0;
  }

  // In turn, after one untimed run of each, so that both find their files
  // in the page cache and a change of the machine's load falls on both.
  const std::vector<std::string> compile = {binary, "compile", "tiny.orvalin"};
  const std::vector<std::string> xmllint = {"xmllint", "--noout", "one.xml"};
  orvalin::bench::runChild(compile, dir);
  const bool haveXmllint = orvalin::bench::runChild(xmllint, dir).status == 0;
  if (haveXmllint) {
    std::vector<double> ours, peer, ratio;
    int status = 0;
    for (int i = 0; i < kPairs; ++i) {
      const orvalin::bench::Run a = orvalin::bench::runChild(compile, dir);
      const orvalin::bench::Run b = orvalin::bench::runChild(xmllint, dir);
      ours.push_back(a.seconds * 1000);
      peer.push_back(b.seconds * 1000);
      ratio.push_back(a.seconds / b.seconds);
      status = std::max({status, a.status, b.status});
    }
    const double r = median(ratio);
    std::printf(
        "\ncompile (one aggregate) %.2f ms, xmllint --noout (one element) %.2f ms: %.2f x"
        " (median of %d pairs in turn; goal <= %.0f x)%s%s\n",
        median(ours), median(peer), r, kPairs, kGoalPeerRatio, r <= kGoalPeerRatio ? "  ok" : "  over",
        status != 0 ? "  (exit status not 0)" : "");
    failed = failed || status != 0;
  } else {
    std::printf("\nxmllint did not run (is libxml2-utils installed?): no start-up beside a peer\n");
  }
  fs::remove_all(dir);
  return failed ? 1 : 0;
}
