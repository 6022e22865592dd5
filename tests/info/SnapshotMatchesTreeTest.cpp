// The packaged snapshot (skarvoapp/json) and the vehicle application of the
// test data (testdata/skarvo-app) describe the same application. When either
// changes, regenerate the snapshot from the tree (see skarvoapp/README.md).
#include <gtest/gtest.h>

#include "InfoTestSupport.h"
#include "core/info/BaseInfo.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"

namespace orvalin::info {
namespace {

// Each test gets its own pair of knowledge bases. Members are built in the order declared, so the
// console is captured only after both have been created; what later queries print is swallowed.
class SnapshotMatchesTree : public ::testing::Test {
 protected:
  std::shared_ptr<BaseInfo> packaged = BaseInfo::create(core::BaseResourcesPackaged::instance());
  std::shared_ptr<BaseInfo> tree = BaseInfo::create(infotest::appTree());
  infotest::CaptureOut quietConsole;
};

TEST_F(SnapshotMatchesTree, Modules) {
  // The scan of the tree returns sorted names, so the packaged list must be in that same order.
  EXPECT_EQ(core::BaseResourcesPackaged::instance()->getModuleNames(),
            KelvaneDefs::getModuleNames(infotest::repoPath("testdata/skarvo-app")));
}

TEST_F(SnapshotMatchesTree, DefinitionsBehaviorsAndSettings) {
  const auto fromJson = packaged->kelvaneDefs().getAllKelvaneDefs();
  // Two empty lists would compare equal, so this rules out a match in which nothing was loaded.
  EXPECT_FALSE(fromJson.empty());
  EXPECT_EQ(fromJson, tree->kelvaneDefs().getAllKelvaneDefs());
  EXPECT_EQ(packaged->kelvaneDefs().getBehaviors(), tree->kelvaneDefs().getBehaviors());
  EXPECT_EQ(packaged->kelvaneDefs().getSensorIds(), tree->kelvaneDefs().getSensorIds());
}

TEST_F(SnapshotMatchesTree, ModuleDeclarationsWithDescriptions) {
  // Definitions drop descriptions; compare the module records themselves.
  for (const std::string& module : core::BaseResourcesPackaged::instance()->getModuleNames()) {
    SCOPED_TRACE(module);
    const auto xsd = KelvaneDefs::getModuleObjects(infotest::repoPath("testdata/skarvo-app"), module);
    // A module without a schema in the tree stops the test here, before the result is
    // dereferenced.
    ASSERT_TRUE(xsd);
    ASSERT_FALSE(xsd->error);
    // JSON that cannot be parsed gives an empty list, which shows up as a mismatch for a module
    // with declarations.
    EXPECT_EQ(
        xsd->objects,
        ModuleJsonParser::parseJsonString(
            core::BaseResourcesPackaged::instance()->loadResource("json/module" + module + ".json").text()));
  }
}

TEST_F(SnapshotMatchesTree, Universals) {
  std::vector<UniversalObject> a, b;
  // Objects are collected in the order of the names, so a different order fails too.
  for (const auto& n : packaged->universalMan().universalNames())
    a.push_back(*packaged->universalMan().universalObject(n));
  for (const auto& n : tree->universalMan().universalNames())
    b.push_back(*tree->universalMan().universalObject(n));
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST_F(SnapshotMatchesTree, ElementUris) {
  // Dereferenced on both sides to compare the contents, not the addresses.
  EXPECT_EQ(*packaged->elementUriMan().allNamespaces(), *tree->elementUriMan().allNamespaces());
}

TEST_F(SnapshotMatchesTree, Units) { EXPECT_EQ(packaged->unitMan().units(), tree->unitMan().units()); }

}  // namespace
}  // namespace orvalin::info
