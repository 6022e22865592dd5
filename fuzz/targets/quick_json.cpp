// The language server's quick message reader against nlohmann-json: whatever
// quickParse reads, nlohmann-json must read as the same value, with the same
// type for every number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCommon.h"
#include "lsp/QuickJson.h"

using namespace orvalin;
using Json = nlohmann::json;

namespace {

bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (i.key() != j.key() || !same(i.value(), j.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json quick;
  if (!lsp::quickParse(text, quick)) return 0;
  Json full = Json::parse(text, nullptr, false);
  if (full.is_discarded()) fuzz::fail("quickParse read what nlohmann-json refuses");
  if (!same(quick, full)) fuzz::fail("quickParse read " + quick.dump() + ", nlohmann-json " + full.dump());
  return 0;
}
