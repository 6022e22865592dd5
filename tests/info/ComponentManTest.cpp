/*
 * Checks component ids and the lists of behaviors and sensors built from them. A CID is a module
 * name and a component name, both checked on construction, where a bad one throws. ComponentMan
 * takes the ids from the loaded definitions, leaves out those that CID refuses, and joins each
 * remaining one with its elements from the element table.
 */
#include "core/info/ComponentMan.h"

#include <gtest/gtest.h>

#include "InfoTestSupport.h"
#include "core/info/BaseInfo.h"

namespace orvalin::info {
namespace {

TEST(CID, OkAcceptsExactlyTwoValidParts) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The text is split at ":" and empty parts at the end are dropped, then exactly two must remain.
  // So "Helm:TrackLine::" has two, "Helm:" has one and ":::" has none, while the empty part in
  // front of ":TrackLine" counts. Letters and digits beyond ASCII are accepted up to the end of
  // the BMP.
  const Case cases[] = {
      {"Helm:TrackLine", true},
      {"Helm_2:Track_Line9", true},
      {":TrackLine", true},       // empty first part
      {"Helm:TrackLine:", true},  // trailing ":" ignored
      {"Helm:TrackLine::", true},
      {"Hélm:Träck", true},
      {"Helm:\xd9\xa3", true},  // ARABIC-INDIC DIGIT THREE
      {"Helm", false},
      {"Helm:", false},
      {"", false},
      {":::", false},
      {"a:b:c", false},
      {"Helm:Track-Line", false},
      {"Helm:Track.Line", false},
      {"Helm:$x", false},
      {"Helm :x", false},
      {"Helm:\xf0\x9d\x90\x80", false},  // a letter outside the BMP
      {std::string("Helm:\xff", 6), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CID::ok(c.text), c.ok) << c.text;
}

TEST(CID, FromStringAndTheRequirementMessages) {
  EXPECT_EQ(CID::fromString("Helm:TrackLine:"), CID("Helm", "TrackLine"));
  EXPECT_EQ(CID::fromString("Helm:TrackLine:").toString(), "Helm:TrackLine");
  EXPECT_NE(CID("Helm", "trackline"), CID("Helm", "TrackLine"));
  EXPECT_THROW(CID::fromString("a:b:c"), std::invalid_argument);
  struct Case {
    std::string module, component, message;
  };
  // The module name is checked first: with both parts bad, as in the first case, the message names
  // only the module.
  const Case cases[] = {{"a-b", "c.d", "requirement failed: moduleName=`a-b`"},
                        {"ab", "c.d", "requirement failed: componentName=`c.d`"}};
  for (const Case& c : cases) {
    // Caught by hand because the message is compared too. Without the ADD_FAILURE a constructor
    // that accepted the names would pass unnoticed.
    try {
      CID(c.module, c.component);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ComponentMan, ListsBehaviorsAndSensorsSortedWithTheirElements) {
  auto kb = BaseInfo::create(core::BaseResourcesPackaged::instance());
  ComponentMan& man = kb->componentMan();
  // The manager of the newest BaseInfo is also the one that current() gives, so code without a
  // handle to kb reaches the same lists.
  EXPECT_EQ(ComponentMan::current().get(), &man);
  std::vector<std::string> ids;
  for (const CID& c : man.getBehaviorDefIds()) ids.push_back(c.toString());
  EXPECT_EQ(ids, (std::vector<std::string>{"Comms:SendStatus", "Helm:GoToWaypoint", "Helm:TrackLine",
                                           "Pilot:Abort", "Pilot:Ascend", "Pilot:DepthEnvelope",
                                           "Pilot:Loiter", "Science:SampleWater"}));
  const auto trackLine = man.getBehaviorDef(CID("Helm", "TrackLine"));
  ASSERT_TRUE(trackLine);
  EXPECT_EQ(trackLine->elementURIs.size(), 10u);
  const auto abort = man.getBehaviorDef(CID("Pilot", "Abort"));
  ASSERT_TRUE(abort);  // no component in the element table: no elements, still listed
  EXPECT_TRUE(abort->elementURIs.empty());
  // Behaviors and sensors are looked up separately: an id known as one kind is not found as the
  // other.
  EXPECT_FALSE(man.getBehaviorDef(CID("Nav", "Gps")));
  EXPECT_FALSE(man.getSensorDef(CID("Helm", "TrackLine")));
  const auto gps = man.getSensorDef(CID("Nav", "Gps"));
  ASSERT_TRUE(gps);
  EXPECT_EQ(gps->elementURIs.size(), 6u);  // two of its own, three included, one more
  // In "Gps.satellites" the component is the part before the first dot and the element name is the
  // rest.
  EXPECT_EQ(man.getElementURI(QID("Nav", "Gps.satellites"))->unitId, "COUNT");
}

TEST(ComponentMan, AnInvalidIdInTheDefinitionsIsReportedAndTheRestListed) {
  infotest::TempDir dir;
  dir.write("Source/mModule/MModule.h", "");
  dir.write("Modules/M.xsd",
            "<s><element name='Good' type='Kelvane:BehaviorType'/><element name='Bad-One' "
            "type='Kelvane:BehaviorType'/></s>");
  auto kb = BaseInfo::create(dir.provider());
  // Capturing must begin before the list is first asked for, since the bad id is reported while
  // the list is built. The hyphen in "Bad-One" makes CID throw, and the report repeats that
  // exception's message.
  infotest::CaptureOut out;
  std::vector<std::string> ids;
  for (const CID& c : kb->componentMan().getBehaviorDefIds()) ids.push_back(c.toString());
  EXPECT_EQ(ids, std::vector<std::string>{"M:Good"});
  EXPECT_NE(out.str().find("Ignoring behavior id `M:Bad-One`: requirement failed: componentName=`Bad-One`"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace orvalin::info
