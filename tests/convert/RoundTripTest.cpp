// The sample missions survive a trip through their XML: compiled, converted
// back into source and compiled again, they give the same XML from the root
// start tag on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/dsl/OrvalinSource.h"
#include "core/session/Missions.h"
#include "core/xml/simple/Xml2Orvalin.h"

using namespace orvalin;

namespace {

namespace fs = std::filesystem;

const std::string kMissions = std::string(ORVALIN_SOURCE_DIR) + "/testdata/missions";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// The document from its root start tag on (what lies before it, the reader drops).
std::string fromRoot(const std::string& xml) {
  for (size_t p = xml.find('<'); p != std::string::npos; p = xml.find('<', p + 1))
    if (p + 1 < xml.size() && xml[p + 1] != '?' && xml[p + 1] != '!') return xml.substr(p);
  return xml;
}

class RoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    core::OrvalinCore::setBaseResources(
        std::make_shared<core::BaseResourcesDir>(std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app"));
    core::Missions::createInstance(kMissions, true);
  }

  static std::string compile(const std::string& text, const std::string& name, std::string& problem) {
    auto result = core::OrvalinCore::create()->compile(dsl::makeSource(text, name), false);
    if (auto ok = result->asCompileSuccess()) return ok->xml;
    problem = result->toString();
    return "";
  }
};

/// A difference the conversion cannot avoid: `from` in the text named by
/// `where` becomes `to` before the comparison, so that the rest of the
/// sample is still compared byte for byte.
struct Known {
  enum Where { ConvertedSource, SecondXml } where;
  std::string from;
  std::string to;
  const char* reason;
};

const std::map<std::string, std::vector<Known>>& cannotMatch() {
  // The XML names each element of an array definition by the array's name
  // and the index, and an explicit array leaves an empty line after each of
  // its elements; a macro leaves an empty line before its expansions. The
  // converter writes what the XML holds: plain definitions and aggregates.
  static const std::map<std::string, std::vector<Known>> m = {
      {"CtdTransect.orvalin",
       {{Known::ConvertedSource, "redefineArg Antennas2 =", "redefineArg Antennas [2] =",
         "a redefined array element is named Antennas2 in the XML; the inserted mission has no such "
         "argument"},
        {Known::SecondXml, "<Value>3</Value></DefineArg>\n", "<Value>3</Value></DefineArg>\n\n\n",
         "Bottles [1 .. 3] is an explicit array"}}},
      {"DepthProfile.orvalin",
       {{Known::ConvertedSource, "outputArg Steps = Pilot:Ascend.reachedTarget",
         "outputArg Steps = reachedTarget",
         "the output is written as the XML names it; the sample binds a boolean output to a count, which the "
         "check refuses only for the full name"},
        {Known::SecondXml, "<Value>20</Value></DefineArg>\n", "<Value>20</Value></DefineArg>\n\n\n",
         "Levels [1 .. 2] is an explicit array"},
        {Known::SecondXml, "    </Assign>\n\n    <Aggregate Id=\"step\">",
         "    </Assign>\n\n\n    <Aggregate Id=\"step\">", "the step aggregates come from a macro"}}},
      {"StationKeeping.orvalin",
       {{Known::SecondXml, "Severity=\"Important\"", "Severity=\"IMPORTANT\"",
         "a syslog severity is written in lower case; the compiler keeps the case written"}}},
      {"lib/SurfaceFix.orvalin",
       {{Known::SecondXml, "<DefineArg Name=\"Antennas2\"><False/></DefineArg>\n",
         "<DefineArg Name=\"Antennas2\"><False/></DefineArg>\n\n\n",
         "Antennas [1 .. 2] is an explicit array"}}},
  };
  return m;
}

void applyKnown(const std::string& rel, Known::Where where, std::string& text) {
  auto it = cannotMatch().find(rel);
  if (it == cannotMatch().end()) return;
  for (const Known& k : it->second) {
    if (k.where != where) continue;
    const size_t p = text.find(k.from);
    EXPECT_NE(p, std::string::npos) << rel << ": the known difference is gone: " << k.reason;
    if (p != std::string::npos) text.replace(p, k.from.size(), k.to);
  }
}

TEST_F(RoundTrip, SampleMissionsGiveTheSameXml) {
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kMissions)) {
    if (entry.path().extension() != ".orvalin") continue;
    const std::string rel = fs::relative(entry.path(), kMissions).string();
    const std::string name = entry.path().stem().string();
    std::string problem;
    const std::string xml = compile(readFile(entry.path()), name, problem);
    if (xml.empty()) continue;  // only samples that compile take part
    ++checked;
    xml::simple::Xml2Orvalin converter(*core::OrvalinCore::create()->kelvaneDefs());
    const auto converted = converter.apply(xml);
    if (!converted.ok) {
      ADD_FAILURE() << rel << ": " << converted.text;
      continue;
    }
    if (const char* dump = std::getenv("ORVALIN_ROUNDTRIP_DUMP")) {
      std::ofstream(std::string(dump) + "/" + name + ".xml") << xml;
      std::ofstream(std::string(dump) + "/" + name + ".orvalin") << converted.text;
    }
    std::string source = converted.text;
    applyKnown(rel, Known::ConvertedSource, source);
    std::string again = compile(source, name, problem);
    if (again.empty()) {
      ADD_FAILURE() << rel << " does not compile after conversion:\n"
                    << problem << "\n----\n"
                    << converted.text;
      continue;
    }
    if (const char* dump = std::getenv("ORVALIN_ROUNDTRIP_DUMP"))
      std::ofstream(std::string(dump) + "/" + name + ".again.xml") << again;
    applyKnown(rel, Known::SecondXml, again);
    EXPECT_EQ(fromRoot(again), fromRoot(xml)) << rel << " converted:\n" << converted.text;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
