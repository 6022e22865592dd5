// Loading the XML check object: the built-in one loads, and bytes that are no
// such object give one clear line instead of a check that passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/xml/XmlCheckLoader.h"

namespace orvalin::xml {
namespace {

using ::testing::StartsWith;

std::string failureOf(std::span<const std::byte> object) {
  try {
    loadXmlCheck(object);
    return "loaded";
  } catch (const XmlCheckUnavailable& e) {
    return e.what();
  }
}

TEST(XmlCheckLoader, TheBuiltInObjectLoadsAndChecks) {
  OrvalinXmlCheckFn check = builtInXmlCheck();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(builtInXmlCheck(), check);  // loaded once
  struct Case {
    const char* xml;
    int status;
  };
  const Case cases[] = {
      {"<a/>", ORVALIN_XML_PASSES},
      {"<a>", ORVALIN_XML_PROBLEM},
      {"", ORVALIN_XML_PROBLEM},
  };
  for (const Case& c : cases) {
    OrvalinXmlCheckOutcome out{};
    const std::string xml = c.xml;
    check(xml.data(), xml.size(), ORVALIN_XML_WELL_FORMED, &out);
    EXPECT_EQ(out.status, c.status) << c.xml;
    EXPECT_EQ(out.message != nullptr, c.status != ORVALIN_XML_PASSES) << c.xml;
    std::free(out.message);
  }
}

TEST(XmlCheckLoader, BytesThatAreNoObjectFailInOneLine) {
  const std::span<const std::byte> builtIn = builtInXmlCheckObject();
  ASSERT_GT(builtIn.size(), 4096u);
  const std::string text = "not a shared object\n";
  const std::vector<std::span<const std::byte>> objects = {
      {},
      std::as_bytes(std::span(text)),
      builtIn.first(builtIn.size() / 2),
      builtIn.first(64),
  };
  for (std::span<const std::byte> object : objects) {
    const std::string why = failureOf(object);
    EXPECT_THAT(why, StartsWith("the XML check cannot be loaded: ")) << object.size();
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace orvalin::xml
