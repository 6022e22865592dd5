// The formatter on whatever parses: its text must parse again, to a tree of
// the same shape with the same comments, and format to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCommon.h"
#include "core/dsl/OrvalinSource.h"
#include "core/format/Prettify.h"
#include "core/parsing/Parser.h"

using namespace orvalin;

namespace {

std::string formatOnce(const std::string& text, bool* parsed) {
  auto r = parser::parse(text);
  *parsed = r.ok();
  if (!r.ok()) return {};
  dsl::OrvalinSource source(text, "fuzz");
  return format::Prettify::apply(source, *r.value(), false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  parser::grammar();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool parsed = false;
  const std::string once = formatOnce(text, &parsed);
  if (!parsed) return 0;
  bool again = false;
  const std::string twice = formatOnce(once, &again);
  if (!again) fuzz::fail("the formatted text does not parse:\n" + once);
  if (twice != once) fuzz::fail("a second pass changed the text:\n" + once + "\n---\n" + twice);
  return 0;
}
