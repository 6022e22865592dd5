// Loads the whole knowledge base from the packaged snapshot, as a compile
// facade would on first use of every table, and prints the time per load and
// the peak memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include <spdlog/spdlog.h>

#include "core/info/BaseInfo.h"
#include "core/info/ComponentMan.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"
#include "core/session/BaseResources.h"

using namespace orvalin;

namespace {

size_t loadEverything() {
  auto kb = info::BaseInfo::create(core::BaseResourcesPackaged::instance());
  size_t n = kb->elementUriMan().allNamespaces()->size();
  n += kb->unitMan().units().size();
  n += kb->universalMan().universalNames().size();
  n += kb->kelvaneDefs().getAllKelvaneDefs().size();
  n += kb->componentMan().getBehaviorDefIds().size();
  n += kb->componentMan().getSensorDefIds().size();
  return n;
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::off);
  const size_t first = loadEverything();  // warm-up, and the figure to check
  const int rounds = 200;
  size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) sink += loadEverything();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("kb_load: %zu entries per load, %.3f ms per full load (%d rounds), peak RSS %.1f MB\n", first,
              ms, rounds, static_cast<double>(usage.ru_maxrss) / 1024.0);
  return sink == first * rounds ? 0 : 1;
}
