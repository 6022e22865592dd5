// The header scanner on one component interface header. The scanner reads
// files, so each input is written to a header in a private directory first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "FuzzCommon.h"
#include "core/info/skarvo/ElementUriInfoParser.h"

using namespace orvalin;

namespace {
std::string dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvalin-fuzz-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) fuzz::fail("cannot make a scratch directory");
  dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(dir + "/FuzzIF.h", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fuzz::fail("cannot write the scratch header");
  }
  info::ElementUriInfoParser p(dir);
  (void)p.extract("FuzzIF.h", std::nullopt);
  return 0;
}
