// The readers of one module: the strict decoder of a packaged
// json/module<Name>.json and the schema reader of Modules/<Name>.xsd. The
// first byte picks the reader, so one corpus holds both forms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCommon.h"
#include "core/info/skarvo/module/ModuleObject.h"

using namespace orvalin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    (void)info::ModuleJsonParser::parseJsonString(text);
  } else {
    const auto r = info::ModuleXsdParser::parseModule("Fuzz", text);
    if (r.error && !r.objects.empty()) fuzz::fail("a schema that failed still gave declarations");
  }
  return 0;
}
