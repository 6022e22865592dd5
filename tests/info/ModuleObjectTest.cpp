/*
 * Checks the two readers of module declarations, one for JSON text and one for XML schemas, which
 * both produce ModuleObject records. They report failure differently: the JSON reader prints one
 * fixed line and returns an empty list, while the schema reader returns the error beside its
 * objects. Both are also fed very deep nesting, which must not exhaust the stack.
 */
#include "core/info/skarvo/module/ModuleObject.h"

#include <gtest/gtest.h>

#include "InfoTestSupport.h"

namespace orvalin::info {
namespace {

using infotest::CaptureOut;
using infotest::redLine;

// The same line is expected for every refusal, whatever the cause, so it does not tell a syntax
// error from a missing field.
const std::string kBadJson = redLine("cannot parse string for `List[ModuleObject]`");

// A single bad object discards the whole array: in "missing name" the first object is complete,
// yet the result is empty. Only the description may be absent or null, and an empty array is valid
// input that prints nothing.
TEST(ModuleJsonParser, DecodesStrictlyAndAllOrNothing) {
  const ModuleObject behavior{"Kelvane:Behavior", "Kelvane:BehaviorType", "B", "Does b."};
  const ModuleObject setting{"Kelvane:Uri", "Kelvane:SettingUriType", "B.speed", std::nullopt};
  struct Case {
    const char* name;
    std::string text;
    std::vector<ModuleObject> expected;
    std::string printed;
  };
  const Case cases[] = {
      {"empty array", "[]", {}, ""},
      {"two objects, keys in any order",
       R"([{"substitutionGroup":"Kelvane:Behavior","type":"Kelvane:BehaviorType","name":"B","description":"Does b."},
           {"name":"B.speed","type":"Kelvane:SettingUriType","substitutionGroup":"Kelvane:Uri"}])",
       {behavior, setting},
       ""},
      {"null description, extra key ignored",
       R"([{"substitutionGroup":"Kelvane:Uri","type":"Kelvane:SettingUriType","name":"B.speed","description":null,"x":1}])",
       {setting},
       ""},
      {"description of the wrong type",
       R"([{"substitutionGroup":"Kelvane:Uri","type":"Kelvane:SettingUriType","name":"B.speed","description":5}])",
       {},
       kBadJson},
      {"missing name",
       R"([{"substitutionGroup":"Kelvane:Behavior","type":"Kelvane:BehaviorType","name":"B"},
           {"substitutionGroup":"Kelvane:Uri","type":"Kelvane:SettingUriType"}])",
       {},
       kBadJson},
      {"number as name", R"([{"substitutionGroup":"a","type":"b","name":7}])", {}, kBadJson},
      {"not an array", R"({"name":"B"})", {}, kBadJson},
      {"element not an object", R"(["B"])", {}, kBadJson},
      {"not JSON", "[{", {}, kBadJson},
      {"empty text", "", {}, kBadJson},
      {"deeply nested arrays", std::string(100000, '[') + std::string(100000, ']'), {}, kBadJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps the output of one case out of the next comparison.
    CaptureOut out;
    EXPECT_EQ(ModuleJsonParser::parseJsonString(c.text), c.expected);
    EXPECT_EQ(out.str(), c.printed);
  }
}

// Elements are recognised by their local name: "xs:element", "xsd:element" and plain "element" all
// count, although the xsd prefix is never declared. "Nested" sits inside a complexType and is
// therefore not reported.
TEST(ModuleXsdParser, ReadsTheRootsDirectDeclarationsOnly) {
  const std::string xsd = R"(<?xml version="1.0"?>
<!-- a comment -->
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:import namespace="urn:k" schemaLocation="K.xsd"/>
  <xs:complexType name="T">
    <xs:sequence><xs:element name="Nested" type="x"/></xs:sequence>
  </xs:complexType>
  <xs:element name="B" type="Kelvane:BehaviorType" substitutionGroup="Kelvane:Behavior">
    <xs:annotation>
      <xs:documentation>
        Goes &amp; stops.
          Second line keeps its indent.
      </xs:documentation>
    </xs:annotation>
  </xs:element>
  <xsd:element name="B.speed" type="Kelvane:SettingUriType">
    <xsd:annotation><xsd:documentation>   </xsd:documentation></xsd:annotation>
  </xsd:element>
  <element name="B.mode"><annotation><documentation>Mode <b>bold</b> part.</documentation></annotation></element>
</xs:schema>
)";
  const ModuleXsdParser::Result r = ModuleXsdParser::parseModule("M", xsd);
  EXPECT_FALSE(r.error);
  // Missing attributes become empty strings, but blank documentation becomes no description at
  // all. Outer whitespace is trimmed while the line break and indent inside stay, and the text
  // within the b tags is joined in, which gives "Mode bold part.".
  const std::vector<ModuleObject> expected = {
      {"Kelvane:Behavior", "Kelvane:BehaviorType", "B",
       "Goes & stops.\n          Second line keeps its indent."},
      {"", "Kelvane:SettingUriType", "B.speed", std::nullopt},
      {"", "", "B.mode", "Mode bold part."},
  };
  EXPECT_EQ(r.objects, expected);
}

TEST(ModuleXsdParser, TextThatIsNotWellFormedIsAnErrorNotACrash) {
  for (const std::string& text : {std::string("<xs:schema><xs:element name='B'></xs:schema>"),
                                  std::string(""), std::string("not xml at all"), std::string(100000, '<')}) {
    const ModuleXsdParser::Result r = ModuleXsdParser::parseModule("M", text);
    EXPECT_TRUE(r.error.has_value()) << text.substr(0, 40);
    // An error comes with no objects, so B, read before the mismatched end tag, must not be
    // returned.
    EXPECT_TRUE(r.objects.empty());
  }
}

TEST(ModuleXsdParser, DeeplyNestedDocumentationDoesNotExhaustTheStack) {
  std::string deep = "<s><element name='B'><annotation><documentation>";
  // A reader that called itself once per level would need 200,000 nested calls to reach the "x".
  for (int i = 0; i < 200000; ++i) deep += "<i>";
  deep += "x";
  for (int i = 0; i < 200000; ++i) deep += "</i>";
  deep += "</documentation></annotation></element></s>";
  const ModuleXsdParser::Result r = ModuleXsdParser::parseModule("M", deep);
  // The message is evaluated only when the check fails, that is, when an error is present to be
  // dereferenced.
  ASSERT_FALSE(r.error) << *r.error;
  ASSERT_EQ(r.objects.size(), 1u);
  EXPECT_EQ(r.objects[0].description, "x");
}

}  // namespace
}  // namespace orvalin::info
