// The unit-table scanner on one Source/units/Units.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "core/info/skarvo/units/UnitsCppParser.h"

using namespace orvalin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  info::UnitsCppParser p(std::string(reinterpret_cast<const char*>(data), size));
  // A scan may give no units, which is an accepted outcome for arbitrary text; otherwise each unit
  // found is rendered to exercise toString on it.
  if (const auto units = p.parseUnits())
    for (const auto& u : *units) (void)u.toString();
  return 0;
}
