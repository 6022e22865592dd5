// Times the semantic check of small missions whose numbers are huge: an
// array declared over two billion indices, bounds and indices beyond 32 bits.
// Each must cost about what the check of a plain small mission costs.
// Prints the median time of one check (parse included) per mission.
// Usage: bench_check_bounds [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/info/BaseInfo.h"
#include "core/parsing/grammar/Parser.h"
#include "core/session/BaseResources.h"

namespace {

using namespace orvalin;

struct Mission {
  const char* name;
  std::string text;
};

double checkMicros(const std::shared_ptr<info::BaseInfo>& kb, const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  parser::ParseResult parsed = parser::parse(text);
  if (!parsed) {
    std::fprintf(stderr, "does not parse:\n%s\n", text.c_str());
    std::exit(1);
  }
  auto nr = std::make_shared<dsl::NameResolver>(kb);
  dsl::AstValidator validator(parsed.value(), dsl::makeSource(text, "m.orvalin"), nr);
  dsl::AstValidationResult result = validator.validateOrvalinTopLevel();
  const auto end = std::chrono::steady_clock::now();
  if (result.index() > 1) std::exit(1);  // keeps the result alive until here
  return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  auto kb = info::BaseInfo::create(core::BaseResourcesPackaged::instance());
  kb->kelvaneDefs();
  const std::string head = "mission M {\n  arguments {\n    x = 1 m\n    y = 2 m\n";
  const std::vector<Mission> missions = {
      {"plain small mission", head + "    a[0..9] = {0..9: 0 m}\n  }\n}\n"},
      {"a[0..2000000000]", head + "    a[0..2000000000] = {0..1: 0 m}\n  }\n}\n"},
      {"declared bound 99999999999", head + "    a[1..99999999999] = {1..2: 0 m}\n  }\n}\n"},
      {"range bound 99999999999", head + "    a[1..2] = {1..99999999999: 0 m}\n  }\n}\n"},
      {"macro bound 99999999999",
       head + "  }\n  macro $i = 1 .. 99999999999 {\n    aggregate A$i {\n      run in parallel\n"
              "    }\n  }\n}\n"},
      {"index 99999999999",
       head + "    a[0..9] = {0..9: 0 m}\n  }\n  assign in parallel x = a[99999999999]\n}\n"},
  };
  for (const Mission& m : missions) checkMicros(kb, m.text);  // warm the tables
  std::printf("%-28s %12s\n", "mission", "median us");
  for (const Mission& m : missions) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(reps));
    for (int i = 0; i < reps; ++i) times.push_back(checkMicros(kb, m.text));
    std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
    std::printf("%-28s %12.1f\n", m.name, times[static_cast<size_t>(reps / 2)]);
  }
  return 0;
}
