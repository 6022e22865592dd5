// The whole semantic check over every source that parses, with our vehicle
// application's packaged definitions: it ends with a success or one error
// positioned inside the source, closes every inner scope it opened and leaves
// the record of inserted missions empty; no crash, hang or escaping exception.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "FuzzCommon.h"
#include "core/OrvalinCore.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/ValidationEntry.h"
#include "core/info/BaseInfo.h"
#include "core/parsing/grammar/Parser.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"
#include "core/source/SourceText.h"

using namespace orvalin;

namespace {
std::shared_ptr<core::OrvalinCore> facade;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  // The missions that the semantic cases insert (a cycle among them), so
  // that inserts found by name compile re-entrantly.
  core::Missions::createInstance(std::string(ORVALIN_SOURCE_DIR) + "/testdata/cases/semantic", true);
  core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());
  facade = core::OrvalinCore::create();
  facade->baseInfo()->unitMan();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  parser::ParseResult parsed = parser::parse(text);
  if (!parsed) return 0;
  const auto source = dsl::makeSource(text, "fuzz");
  auto nr = std::make_shared<dsl::NameResolver>(facade->baseInfo(), [](std::string_view ref) {
    return core::Missions::instance().resolveMissionText(ref);
  });
  dsl::prepareForFullCompile();
  const dsl::AstValidationResult result =
      dsl::validateTopLevel(parsed.value(), source, nr, core::OrvalinCore::insertCompiler());
  if (const auto* failed = std::get_if<dsl::FailureAstValidationResult>(&result)) {
    const int32_t length = core::SourceText(text).size16();
    if (failed->efmi.index < 0 || failed->efmi.index > length)
      fuzz::fail("error index outside the source: " + failed->efmi.toString());
  }
  // The outermost scope is never closed; an aggregate refused before its scope
  // opened leaves none.
  if (nr->stack().size() > 1) fuzz::fail("the check left inner scopes open");
  if (!dsl::Insertions::instance().entries().empty())
    fuzz::fail("the check left entries in the record of inserted missions");
  return 0;
}
