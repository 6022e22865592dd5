/*
 * Checks how one BaseInfo hands out its managers and loads their tables. Creating it makes it the
 * current one without reading a resource; a manager is made once and its table is read when its
 * content is first asked for. loadBaseInfo() then reads the tables again, which may happen while
 * other threads are asking. The tests that change sources write them into a temporary directory,
 * and the others use the packaged resources, whose content is fixed.
 */
#include "core/info/BaseInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "InfoTestSupport.h"
#include "core/info/ComponentMan.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"

namespace orvalin::info {
namespace {

using infotest::CaptureLog;

TEST(BaseInfo, CreationReadsNothingAndPublishesTheNewest) {
  infotest::TempDir dir;  // nothing in it: any read would print an error
  infotest::CaptureOut out;
  CaptureLog log(spdlog::level::debug);
  auto kb = BaseInfo::create(dir.provider());
  EXPECT_EQ(BaseInfo::current(), kb);
  kb->kelvaneDefs();
  kb->unitMan();
  EXPECT_EQ(&kb->unitMan(), &kb->unitMan());
  // The log is compared whole, so a single "loading" line would fail here: asking for
  // kelvaneDefs() and unitMan() hands out the managers but does not load their tables.
  EXPECT_EQ(log.str(), "debug BaseInfo: baseResources=BaseResourcesDir(" + dir.path() +
                           ")\ndebug CREATE ComponentMan\n");
  auto second = BaseInfo::create(core::BaseResourcesPackaged::instance());
  EXPECT_EQ(BaseInfo::current(), second);
  EXPECT_EQ(out.str(), "");
}

TEST(BaseInfo, ConcurrentFirstRequestsCreateOneManager) {
  auto kb = BaseInfo::create(core::BaseResourcesPackaged::instance());
  std::vector<std::thread> threads;
  std::vector<UnitMan*> seen(8);
  // Each thread writes only its own slot of a vector sized beforehand, so the slots need no lock.
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &kb->unitMan(); });
  for (auto& t : threads) t.join();
  for (UnitMan* m : seen) EXPECT_EQ(m, seen[0]);
}

TEST(BaseInfo, LoadsAndReloadsFromManyThreadsWithoutTearing) {
  CaptureLog quiet(spdlog::level::off);
  auto kb = BaseInfo::create(core::BaseResourcesPackaged::instance());
  std::atomic<bool> stop = false;
  std::atomic<int> bad = 0;
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        // The numbers are the sizes of the packaged tables and must follow them when they change.
        // A reader that met a cleared or half-filled table during a reload would get another
        // number or no result.
        if (kb->elementUriMan().allNamespaces()->size() != 11) ++bad;
        if (!kb->unitMan().resolveUnitsName("m")) ++bad;
        if (kb->universalMan().universalNames().size() != 16) ++bad;
        if (!kb->kelvaneDefs().getResolvedBehavior("Helm:TrackLine")) ++bad;
        if (kb->componentMan().getSensorDefIds().size() != 5) ++bad;
      }
    });
  for (int i = 0; i < 20; ++i) kb->loadBaseInfo();
  // The readers loop until they see this flag, so it has to be set before the joins or they would
  // never return.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

TEST(BaseInfo, ReloadLoadsTheFourTablesInOrderButKeepsComponentLists) {
  infotest::TempDir dir;
  dir.write("json/_elementUris.json", "{}");
  dir.write("Source/data/UniversalURI.cpp", "");
  dir.write("Source/units/Units.cpp", "#\n");
  dir.write("Source/mModule/MModule.h", "");
  dir.write("Modules/M.xsd", "<s><element name='B' type='Kelvane:BehaviorType'/></s>");
  auto kb = BaseInfo::create(dir.provider());
  // Taken while the schema still declares B, so that the last check can tell a kept component list
  // from one built anew out of C.
  const auto before = kb->componentMan().getBehaviorDefIds();
  dir.write("Modules/M.xsd", "<s><element name='C' type='Kelvane:BehaviorType'/></s>");
  // Capturing starts after the first loads, so the log holds the reload alone and its opening
  // message must stand at offset 0.
  CaptureLog log(spdlog::level::debug);
  kb->loadBaseInfo();
  const std::string lines = log.str();
  const size_t first = lines.find("debug starting general base info loading...\n");
  const size_t elements = lines.find("prefixes\n");
  const size_t universals = lines.find("loadUniversalsFromSkarvo Source/data/UniversalURI.cpp");
  const size_t units = lines.find("debug loading units\n");
  const size_t defs = lines.find("debug loading KelvaneDefs\n");
  const size_t last = lines.find("debug base info loaded in ");
  EXPECT_EQ(first, 0u) << lines;
  // A message that is not found has the position npos, the largest size_t, so a missing element,
  // universal, unit or definition line fails the comparison with its successor.
  EXPECT_LT(elements, universals);
  EXPECT_LT(universals, units);
  EXPECT_LT(units, defs);
  EXPECT_LT(defs, last);
  EXPECT_NE(lines.find("debug loaded 1 kelvaneDefs\ndebug loaded 1 behaviors\n"), std::string::npos) << lines;
  EXPECT_EQ(kb->kelvaneDefs().getBehaviorIds(), std::vector<std::string>{"M:C"});
  EXPECT_EQ(kb->componentMan().getBehaviorDefIds(), before);
}

// A table whose source cannot be read is no table, not an empty one, until a
// reload reads it; a source that reads but declares nothing is an empty table.
TEST(BaseInfo, ATableThatDidNotLoadIsNoneUntilAReloadLoadsIt) {
  infotest::TempDir dir;
  infotest::CaptureOut out;
  auto kb = BaseInfo::create(dir.provider());
  EXPECT_FALSE(kb->elementUriMan().hasTable());
  EXPECT_FALSE(kb->unitMan().hasTable());
  EXPECT_FALSE(kb->universalMan().hasTable());
  EXPECT_TRUE(kb->unitMan().units().empty());
  EXPECT_TRUE(kb->universalMan().universalNames().empty());

  // These are the smallest sources that still read as tables: each declares nothing, yet
  // hasTable() must turn true.
  dir.write("json/_elementUris.json", "{}");
  dir.write("Source/data/UniversalURI.cpp", "");
  dir.write("Source/units/Units.cpp", "#\n");
  kb->loadBaseInfo();
  EXPECT_TRUE(kb->elementUriMan().hasTable());
  EXPECT_TRUE(kb->unitMan().hasTable());
  EXPECT_TRUE(kb->universalMan().hasTable());

  // A reload that fails drops the table loaded before instead of keeping it. Only the units are
  // reloaded here, through their own manager.
  dir.write("Source/units/Units.cpp", "not a unit table\n");
  kb->unitMan().loadUnits();
  EXPECT_FALSE(kb->unitMan().hasTable());
}

}  // namespace
}  // namespace orvalin::info
