// The two readers of the universal table: the strict decoder of
// json/Universal.json and the line scanner of Source/data/UniversalURI.cpp.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCommon.h"
#include "core/info/skarvo/universal/UniversalObject.h"

using namespace orvalin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)info::UniversalJsonParser::parseUniversals(text);
  for (const auto& u : info::UniversalCppParser::parseUniversals(text))
    if (u.id.empty() && u.name.empty() && !u.posLine) fuzz::fail("an empty universal");
  return 0;
}
