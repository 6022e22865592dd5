/*
 * Builds small source trees in a temporary directory, loads them through a provider and checks
 * which definitions come out and which error lines are printed. In these trees a header under
 * Source makes a module known, its schema is read from Modules, and packaged definitions stand in
 * where the schema is absent. The later tests load the packaged resources instead and check that
 * the instance created last becomes the current one, which is state shared by the whole process.
 */
#include "core/info/KelvaneDefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "InfoTestSupport.h"
#include "core/info/BaseInfo.h"

namespace orvalin::info {
namespace {

using infotest::CaptureOut;
using infotest::TempDir;

// The body is inserted as it stands, so it must be zero or more complete elements, such as those
// decl returns.
std::string schema(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n" + body +
         "</xs:schema>\n";
}
std::string decl(const std::string& name, const std::string& type) {
  return "  <xs:element name=\"" + name + "\" type=\"" + type + "\"/>\n";
}

// Without xsdName only the header is written, which makes a module that has no schema. The schema
// name must be the header name without "Module.h", so ExampleModule.h goes with "Example", or the
// loader will not find the schema.
void addModule(const TempDir& dir, const std::string& moduleDir, const std::string& header,
               const std::optional<std::string>& xsdName = std::nullopt, const std::string& xsd = "") {
  dir.write("Source/" + moduleDir + "/" + header, "// module header\n");
  if (xsdName) dir.write("Modules/" + *xsdName + ".xsd", xsd);
}

TEST(KelvaneDefs, ReadsModuleSchemasOfAWorkingCopy) {
  TempDir dir;
  addModule(dir, "ExampleModule", "ExampleModule.h", "Example",
            schema(decl("B", "Kelvane:BehaviorType") + decl("B.speed", "Kelvane:SettingUriType") +
                   decl("Bx.depth", "Kelvane:DataUriType") + decl("S", "Kelvane:SensorType") +
                   decl("S", "Kelvane:SensorType")));
  auto defs = KelvaneDefs::create(dir.provider());
  const auto all = defs->getAllKelvaneDefs();
  // Five declarations give five definitions: the second S is not merged with the first.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0], KelvaneDef(QID("Example", "B"), "Kelvane:BehaviorType"));
  EXPECT_TRUE(all[0].isBehavior());
  EXPECT_EQ(defs->getBehaviorIds(), std::vector<std::string>{"Example:B"});
  // Bx.depth belongs to another component, not to B.
  const auto b = defs->getResolvedBehavior("Example:B");
  ASSERT_TRUE(b);
  // The setting is stored under the part after "B.", here "speed". The declaration names no unit,
  // so the unit is unknownUnits.
  EXPECT_EQ(b->behaviorDefs(),
            std::vector<SymbolAndUnitInfo>{SymbolAndUnitInfo("speed", units::UnitInfo("unknownUnits"))});
  // Ids are matched with their case, in the module prefix too.
  EXPECT_FALSE(defs->getResolvedBehavior("example:B"));
  // Sensors in load order, duplicates kept.
  EXPECT_EQ(defs->getSensorIds(), (std::vector<std::string>{"Example:S", "Example:S"}));
  EXPECT_EQ(defs->getKelvaneDef(QID("Example", "B.speed"))->ttype, "Kelvane:SettingUriType");
  EXPECT_FALSE(defs->getKelvaneDef(QID("example", "B.speed")));
}

TEST(KelvaneDefs, ModuleNamesComeFromModuleHeadersSorted) {
  TempDir dir;
  addModule(dir, "zetaModule", "ZetaModule.h");
  addModule(dir, "alphaModule", "AlphaModule.h");
  addModule(dir, "betaModule", "betaModule.h");
  addModule(dir, "gammamodule", "GammaModule.h");     // directory must end with "Module"
  addModule(dir, "deltaModule", "DeltaModule.hpp");   // header must end with "Module.h"
  dir.mkdir("Source/epsilonModule/EpsilonModule.h");  // and be a regular file
  // A plain file whose name ends with "Module" must be passed over, not opened as a directory.
  dir.write("Source/NotADirModule", "");
  // The order is by character code, so capitals come first and "beta" follows "Zeta". The names
  // keep the spelling of the header, not that of the directory.
  EXPECT_EQ(KelvaneDefs::getModuleNames(dir.path()), (std::vector<std::string>{"Alpha", "Zeta", "beta"}));
  // A root that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(KelvaneDefs::getModuleNames(dir.file("nowhere")).empty());
}

TEST(KelvaneDefs, AnUnreadableModuleDirectoryIsReported) {
  // Permission bits do not stop root from reading, so the failure this test needs could not be
  // produced.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempDir dir;
  addModule(dir, "alphaModule", "AlphaModule.h");
  addModule(dir, "betaModule", "BetaModule.h");
  std::filesystem::permissions(dir.file("Source/betaModule"), std::filesystem::perms::none);
  CaptureOut out;
  // One unreadable directory must not end the scan: Alpha is still returned.
  EXPECT_EQ(KelvaneDefs::getModuleNames(dir.path()), (std::vector<std::string>{"Alpha"}));
  // Access is given back before TempDir is destroyed, since its cleanup must list this directory
  // to delete the header inside. The check above is an EXPECT, so a mismatch there does not skip
  // this line.
  std::filesystem::permissions(dir.file("Source/betaModule"), std::filesystem::perms::owner_all);
  EXPECT_EQ(out.str(), infotest::errorLine(dir.file("Source/betaModule") +
                                           ": cannot be read (Permission denied); its module is left out"));
}

TEST(KelvaneDefs, AModuleWithoutSchemaFallsBackToItsPackagedFile) {
  TempDir dir;
  addModule(dir, "helmModule", "HelmModule.h");
  auto defs = KelvaneDefs::create(dir.provider());
  // The tree holds nothing but the header, so both behaviors can only come from the packaged
  // definitions for Helm.
  EXPECT_EQ(defs->getBehaviorIds(), (std::vector<std::string>{"Helm:GoToWaypoint", "Helm:TrackLine"}));
}

TEST(KelvaneDefs, AModuleWithNeitherSchemaNorPackagedFileIsLeftOutWithAnErrorLine) {
  TempDir dir;
  addModule(dir, "ghostModule", "GhostModule.h");
  addModule(dir, "okModule", "OkModule.h", "Ok", schema(decl("B", "Kelvane:BehaviorType")));
  // Capture begins before create and is read after the query, so the line is caught whichever of
  // the two triggers the load.
  CaptureOut out;
  auto defs = KelvaneDefs::create(dir.provider());
  EXPECT_EQ(defs->getBehaviorIds(), std::vector<std::string>{"Ok:B"});
  EXPECT_EQ(out.str(), infotest::errorLine("Module `Ghost`: no schema " + dir.path() +
                                           "/Modules/Ghost.xsd and no packaged definitions; its definitions "
                                           "are missing"));
}

TEST(KelvaneDefs, ASchemaThatIsNotWellFormedLeavesOnlyThatModuleOut) {
  TempDir dir;
  addModule(dir, "badModule", "BadModule.h", "Bad", "<xs:schema><xs:element name='B'>");
  addModule(dir, "okModule", "OkModule.h", "Ok", schema(decl("B", "Kelvane:BehaviorType")));
  CaptureOut out;
  auto defs = KelvaneDefs::create(dir.provider());
  EXPECT_EQ(defs->getBehaviorIds(), std::vector<std::string>{"Ok:B"});
  // rfind with position 0 tests for a prefix. The rest of the line is the parser's own message,
  // which is left open here and shown in full when the check fails.
  EXPECT_EQ(out.str().rfind(
                "\x1b[91mError:\x1b[39m Module `Bad`: cannot read " + dir.path() + "/Modules/Bad.xsd: ", 0),
            0u)
      << out.str();
}

TEST(KelvaneDefs, ASettingNameWithADotIsSkippedWithAnErrorLine) {
  TempDir dir;
  addModule(dir, "mModule", "MModule.h", "M",
            schema(decl("B", "Kelvane:BehaviorType") + decl("B.limits.max", "Kelvane:SettingUriType") +
                   decl("B.speed", "Kelvane:SettingUriType")));
  CaptureOut out;
  auto defs = KelvaneDefs::create(dir.provider());
  const auto b = defs->getResolvedBehavior("M:B");
  ASSERT_TRUE(b);
  // Only the definition with the dotted name is dropped. "B.limits.max" is split after the
  // behavior name, which leaves "limits.max" as the setting, while "speed" of the same behavior is
  // kept.
  ASSERT_EQ(b->behaviorDefs().size(), 1u);
  EXPECT_EQ(b->behaviorDefs()[0].symbol, "speed");
  EXPECT_EQ(out.str(), infotest::errorLine("Ignoring the definition `M:B.limits.max`: the setting name "
                                           "`limits.max` of behavior `M:B` contains \".\""));
}

TEST(KelvaneDefs, AnEmptyLoadIsTriedAgainAtTheNextQuery) {
  TempDir dir;
  auto defs = KelvaneDefs::create(dir.provider());
  // This query finds no modules. The empty result must not count as loaded, or the module added
  // next would stay invisible.
  EXPECT_TRUE(defs->getBehaviorIds().empty());
  addModule(dir, "mModule", "MModule.h", "M", schema(decl("B", "Kelvane:BehaviorType")));
  EXPECT_EQ(defs->getBehaviorIds(), std::vector<std::string>{"M:B"});
  // Once loaded, a changed tree shows only after a reload.
  dir.write("Modules/M.xsd", schema(decl("C", "Kelvane:BehaviorType")));
  EXPECT_EQ(defs->getBehaviorIds(), std::vector<std::string>{"M:B"});
  // A reload replaces the earlier definitions instead of adding to them: B is gone and only C is
  // left.
  defs->loadKelvaneDefs();
  EXPECT_EQ(defs->getBehaviorIds(), std::vector<std::string>{"M:C"});
}

TEST(KelvaneDefs, PackagedModulesLoadInListOrderAndPublishTheNewest) {
  auto first = KelvaneDefs::create(core::BaseResourcesPackaged::instance());
  // Compares the pointers, so it must be this very instance and not one with equal content.
  EXPECT_EQ(KelvaneDefs::current(), first);
  const auto all = first->getAllKelvaneDefs();
  ASSERT_FALSE(all.empty());
  // Checks only the two ends of the list; the order of the modules between them is not covered.
  EXPECT_EQ(all.front().qid.prefix, "Comms");
  EXPECT_EQ(all.back().qid.prefix, "Science");
  auto second = KelvaneDefs::create(core::BaseResourcesPackaged::instance());
  EXPECT_EQ(KelvaneDefs::current(), second);
}

TEST(ResolvedBehavior, ReadsTheElementsOfTheNewestKnowledgeBase) {
  // The element lookups below go to the newest knowledge base, so creating another one before them
  // would change what they read.
  auto kb = BaseInfo::create(core::BaseResourcesPackaged::instance());
  auto loiter = kb->kelvaneDefs().getResolvedBehavior("Pilot:Loiter");
  ASSERT_TRUE(loiter);
  EXPECT_EQ(loiter->elementUris().size(), 8u);
  EXPECT_EQ(loiter->outputUris(), (std::vector<std::string>{"depth", "laps"}));
  // The argument is a full id. It must begin with this behavior's own id and name one of its
  // outputs: "speed" is no output, "Pilot:Ascend" is another behavior, and the bare behavior id
  // names no element.
  EXPECT_TRUE(loiter->isOutputUri("Pilot:Loiter.depth"));
  EXPECT_FALSE(loiter->isOutputUri("Pilot:Loiter.speed"));
  EXPECT_FALSE(loiter->isOutputUri("Pilot:Ascend.depth"));
  EXPECT_FALSE(loiter->isOutputUri("Pilot:Loiter"));
  // Equal but distinct records; a behavior without component has no elements.
  EXPECT_EQ(*loiter, *kb->kelvaneDefs().getResolvedBehavior("Pilot:Loiter"));
  const auto abort = kb->kelvaneDefs().getResolvedBehavior("Pilot:Abort");
  ASSERT_TRUE(abort);
  EXPECT_TRUE(abort->elementUris().empty());
  EXPECT_TRUE(abort->behaviorDefs().empty());
}

// The constructor enforces the rule that a symbol has no dot. The loader therefore has to sort
// such setting names out beforehand, or one of them would throw in the middle of a load.
TEST(SymbolAndUnitInfo, RefusesASymbolWithADot) {
  EXPECT_NO_THROW(SymbolAndUnitInfo("speed", units::UnitInfo("unknownUnits")));
  EXPECT_THROW(SymbolAndUnitInfo("limits.speed", units::UnitInfo("unknownUnits")), std::invalid_argument);
}

// The type is compared as a whole string: other case or one trailing blank turns both flags off.
TEST(KelvaneDef, FlagsFollowTheTypeExactly) {
  struct Case {
    std::string ttype;
    bool behavior, sensor;
  };
  const Case cases[] = {{"Kelvane:BehaviorType", true, false},
                        {"Kelvane:SensorType", false, true},
                        {"kelvane:behaviortype", false, false},
                        {"Kelvane:BehaviorType ", false, false},
                        {"Kelvane:DataUriType", false, false}};
  for (const Case& c : cases) {
    const KelvaneDef d(QID("M", "x"), c.ttype);
    EXPECT_EQ(d.isBehavior(), c.behavior) << c.ttype;
    EXPECT_EQ(d.isSensor(), c.sensor) << c.ttype;
  }
  EXPECT_EQ(QID("", "x").toString(), ":x");
  // Ids are compared part by part. Joined with a colon, both of these would read "a:b:c" and could
  // not be told apart.
  EXPECT_NE(QID("a:b", "c"), QID("a", "b:c"));
}

}  // namespace
}  // namespace orvalin::info
