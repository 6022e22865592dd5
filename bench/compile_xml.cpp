// Compiles a generated mission of several megabytes to mission XML with the
// packaged vehicle definitions (parse, check, generate), and runs
// `xmllint --noout` on the XML it wrote, in the same run: the compile should
// take at most twice as long as xmllint reading its output.
// Usage: bench_compile_xml [megabytes]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "SurveyMission.h"
#include "core/OrvalinCore.h"
#include "core/result/CompileResult.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"
#include "core/xml/Orvalin2Xml.h"

namespace {

constexpr int kRuns = 5;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// User and system time so far, of this process (every thread) or of its
// waited-for children: steadier than wall time on a loaded machine.
double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvalin;
  const double mb = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string text = orvalin::bench::surveyMission(static_cast<size_t>(mb * 1024 * 1024));
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("ov-bench-xml-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  core::Missions::createInstance(dir.string(), true);
  core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());

  double best = 1e9, parseBest = 1e9, generateBest = 1e9, cpuBest = 1e9, generateCpuBest = 1e9;
  std::string xml;
  for (int run = 0; run < kRuns; ++run) {
    auto facade = core::OrvalinCore::create();
    // As the command line compiles: no annotations for an editor.
    auto source = dsl::makeSource(text, "Survey.orvalin");
    source->setAnnotates(false);
    const double c0 = cpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    core::CompileResultPtr r = facade->compile(source, false);
    const auto t1 = std::chrono::steady_clock::now();
    cpuBest = std::min(cpuBest, cpuSeconds(RUSAGE_SELF) - c0);
    const auto* ok = r ? r->asCompileSuccess() : nullptr;
    if (ok == nullptr) {
      std::printf("compile failed: %s\n", r ? r->toString().substr(0, 2000).c_str() : "no result");
      fs::remove_all(dir);
      return 1;
    }
    xml = ok->xml;
    best = std::min(best, seconds(t0, t1));
    // The shares of the parse and of the generator, measured on their own.
    const auto p0 = std::chrono::steady_clock::now();
    core::CompileResultPtr parsed = facade->compile(dsl::makeSource(text, "Survey.orvalin"), true);
    const auto p1 = std::chrono::steady_clock::now();
    const double gc0 = cpuSeconds(RUSAGE_SELF);
    std::string again = xml::Orvalin2Xml::apply(*ok->topLevel, true);
    generateCpuBest = std::min(generateCpuBest, cpuSeconds(RUSAGE_SELF) - gc0);
    const auto g1 = std::chrono::steady_clock::now();
    parseBest = std::min(parseBest, seconds(p0, p1));
    generateBest = std::min(generateBest, seconds(p1, g1));
  }
  const fs::path out = dir / "Survey.ox";
  std::ofstream(out, std::ios::binary) << xml;

  double lint = 1e9, lintCpu = 1e9;
  const std::string cmd = "xmllint --noout --nonet '" + out.string() + "' 2>/dev/null";
  for (int run = 0; run < kRuns; ++run) {
    const double c0 = cpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    lintCpu = std::min(lintCpu, cpuSeconds(RUSAGE_CHILDREN) - c0);
    if (rc != 0) {
      std::printf("xmllint refused the generated XML (exit %d)\n", rc);
      fs::remove_all(dir);
      return 1;
    }
    lint = std::min(lint, seconds(t0, t1));
  }
  fs::remove_all(dir);
  std::printf("source: %.2f MB; XML: %.2f MB\n", static_cast<double>(text.size()) / (1024 * 1024),
              static_cast<double>(xml.size()) / (1024 * 1024));
  std::printf("compile to XML: %.3f s, CPU %.3f s (best of %d)\n", best, cpuBest, kRuns);
  std::printf("  of which parse: %.3f s, generate: %.3f s (CPU %.3f s), check: the rest\n", parseBest,
              generateBest, generateCpuBest);
  std::printf("xmllint --noout on that XML: %.3f s, CPU %.3f s (best of %d)\n", lint, lintCpu, kRuns);
  std::printf("ratio: %.2f (goal <= 2); of CPU times: %.2f\n", best / lint, cpuBest / lintCpu);
  return 0;
}
