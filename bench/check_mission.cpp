// Times the semantic check alone (name resolution, unit and shape checks) on
// the generated survey mission of bench_compile_xml, with the packaged
// vehicle definitions: the tree is parsed once, then checked afresh per run,
// without annotations (as the command line compiles) and with them (as the
// language server does).
// Usage: bench_check_mission [megabytes [runs]]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "SurveyMission.h"
#include "core/OrvalinCore.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/ValidationEntry.h"
#include "core/info/BaseInfo.h"
#include "core/result/CompileResult.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvalin;
  const double mb = argc > 1 ? std::atof(argv[1]) : 5.0;
  const int kRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string text = bench::surveyMission(static_cast<size_t>(mb * 1024 * 1024));
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("ov-bench-check-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  core::Missions::createInstance(dir.string(), true);
  core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());
  auto facade = core::OrvalinCore::create();

  for (const bool annotates : {false, true}) {
    double wallBest = 1e9, cpuBest = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      auto source = dsl::makeSource(text, "Survey.orvalin");
      source->setAnnotates(annotates);
      core::CompileResultPtr parsed = facade->compile(source, true);
      const auto* tree = parsed ? parsed->asParseSuccess() : nullptr;
      if (tree == nullptr) {
        std::printf("parse failed: %s\n", parsed ? parsed->toString().substr(0, 2000).c_str() : "none");
        fs::remove_all(dir);
        return 1;
      }
      facade->baseInfo()->unitMan();
      auto nr = std::make_shared<dsl::NameResolver>(facade->baseInfo());
      const double c0 = cpuSeconds();
      const auto t0 = std::chrono::steady_clock::now();
      dsl::AstValidationResult checked =
          dsl::validateTopLevel(tree->topLevel, source, nr, core::OrvalinCore::insertCompiler());
      // What the compile hands on to the generator is part of the check.
      const dsl::AstValidationInfo info = nr->astValidationInfo();
      const auto t1 = std::chrono::steady_clock::now();
      cpuBest = std::min(cpuBest, cpuSeconds() - c0);
      wallBest = std::min(wallBest, std::chrono::duration<double>(t1 - t0).count());
      if (!std::holds_alternative<dsl::SuccessAstValidationResult>(checked)) {
        std::printf("check failed: %s\n", dsl::toString(checked).substr(0, 2000).c_str());
        fs::remove_all(dir);
        return 1;
      }
    }
    std::printf("check%s: %.2f ms, CPU %.2f ms (best of %d)\n", annotates ? " with annotations" : "",
                wallBest * 1e3, cpuBest * 1e3, kRuns);
  }
  fs::remove_all(dir);
  std::printf("source: %.2f MB; peak RSS of the process: %.1f MB\n",
              static_cast<double>(text.size()) / (1024 * 1024), peakRssKb() / 1024.0);
  return 0;
}
