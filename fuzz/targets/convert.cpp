// The XML-to-source converter on arbitrary text: it either fails with a
// problem (a parse problem with its line and column, any other one a single
// line) or gives source text in which no line ends in white space; it never
// crashes or hangs, whatever the XML holds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCommon.h"
#include "core/OrvalinCore.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"
#include "core/xml/simple/Xml2Orvalin.h"

using namespace orvalin;

namespace {
std::unique_ptr<xml::simple::Xml2Orvalin> converter;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  core::Missions::createInstance("/fuzz-missions", true);
  core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());
  auto facade = core::OrvalinCore::create();
  converter = std::make_unique<xml::simple::Xml2Orvalin>(*facade->kelvaneDefs());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto r = converter->apply(text);
  if (!r.ok) {
    if (r.text.rfind("Position: ", 0) == 0) {
      size_t p = 10;
      const size_t line = p;
      while (p < r.text.size() && r.text[p] >= '0' && r.text[p] <= '9') ++p;
      const bool hasLine = p > line && p < r.text.size() && r.text[p] == ':';
      const size_t column = ++p;
      while (p < r.text.size() && r.text[p] >= '0' && r.text[p] <= '9') ++p;
      if (!hasLine || p == column || r.text.compare(p, 2, ":\n") != 0)
        fuzz::fail("a position without line and column: " + r.text);
    } else if (r.text.empty() || r.text.find('\n') != std::string::npos) {
      fuzz::fail("a problem without position that is not one line: " + r.text);
    }
    return 0;
  }
  for (size_t p = r.text.find('\n'); p != std::string::npos; p = r.text.find('\n', p + 1))
    if (p > 0 && (r.text[p - 1] == ' ' || r.text[p - 1] == '\t'))
      fuzz::fail("a line ends in white space:\n" + r.text);
  return 0;
}
