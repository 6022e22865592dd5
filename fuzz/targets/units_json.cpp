// The strict decoder of the packaged unit table (json/Units.json).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCommon.h"
#include "core/parsing/ast/Units.h"

using namespace orvalin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  return 0;
}

// Renders every decoded unit as text, so values the decoder accepted must also survive toString.
// The strings are dropped; no output is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& u : units::UnitInfo::parseJsonString(text)) (void)u.toString();
  return 0;
}
