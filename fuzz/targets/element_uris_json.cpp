// The strict decoder of the packaged element-URI table (json/_elementUris.json).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCommon.h"
#include "core/info/skarvo/ElementURI.h"

using namespace orvalin;

// Decodes each input and hashes every element of the result. Nothing here catches exceptions and
// no value is compared, so a run fails only when the decoder or a hash does.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [dir, comps] : info::parseAllNamespaces(text))
    for (const auto& [name, elems] : comps)
      for (const auto& e : elems) (void)e.hash();
  return 0;
}
