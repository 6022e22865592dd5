// The facade's syntax pass (first parse, second parse of the cut text, label
// translation) and the rendering of its failure, on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCommon.h"
#include "core/OrvalinCore.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"
#include "core/source/SourceText.h"

using namespace orvalin;

namespace {
std::shared_ptr<core::OrvalinCore> facade;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  core::Missions::createInstance("/fuzz-missions", true);
  facade = std::make_shared<core::OrvalinCore>(std::make_shared<core::BaseResourcesDir>("/nonexistent"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the rendering's options; the rest is the source.
  if (size == 0) return 0;
  const uint8_t opts = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto source = dsl::makeSource(text, "fuzz.orvalin");
  const core::CompileResultPtr r = facade->compile(source, /*syntaxOnly=*/true);
  if (!r) fuzz::fail("no result");
  if (const auto* f = r->asFailure()) {
    if (!f->isSyntax) fuzz::fail("a syntax-only compile failed with a semantic failure");
    if (f->position.line < 0 || f->position.col < 0) fuzz::fail("negative failure position");
    (void)f->renderFailure((opts & 1) != 0, (opts >> 1) & 7);
    (void)f->toString();
  } else if (r->asParseSuccess() == nullptr) {
    fuzz::fail("a syntax-only compile gave neither a parse success nor a failure");
  }
  return 0;
}
