#include "core/info/skarvo/units/UnitMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "InfoTestSupport.h"
#include "core/info/skarvo/units/NewestUnits.h"

namespace orvalin::info {
namespace {

// The base unit of `unit` in the newest published unit table.
std::string newestBase(const units::UnitInfo& unit) {
  return units::nameOfId(unit.baseIdIn(units::newestUnitBases().get()));
}

using infotest::CaptureLog;
using infotest::CaptureOut;

TEST(UnitMan, PackagedTableResolvesNamesAndAbbreviationsExactly) {
  auto man = UnitMan::create(core::BaseResourcesPackaged::instance());
  struct Case {
    std::string key;
    std::optional<std::string> unit;
  };
  const Case cases[] = {
      {"m", "meter"},
      {"meter", "meter"},
      {"Meter", std::nullopt},
      {"M", std::nullopt},
      {"m/s", "meter_per_second"},
      {"arcdeg", "degree"},  // two units share it; the later one wins
      {"angular_degree", "angular_degree"},
      {"farad", "farad"},  // abbreviation equal to its own name
      {"min", "minute"},
      {"", "enum"},  // a present, empty abbreviation is a key like any other
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto u = man->resolveUnitsName(c.key);
    ASSERT_EQ(u.has_value(), c.unit.has_value());
    if (u) {
      EXPECT_EQ(u->name, *c.unit);
    }
  }
  const auto minute = man->resolveUnitsName("minute");
  ASSERT_TRUE(minute);
  EXPECT_EQ(*minute, units::UnitInfo("minute", "second", "min", core::Position(19, 19)));
}

TEST(UnitMan, UnitIdsHoldEveryNameAndAbbreviationOnce) {
  auto man = UnitMan::create(core::BaseResourcesPackaged::instance());
  const auto ids = man->getAllUnitIds();
  const std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size());
  std::set<std::string> expected;
  for (const auto& u : man->units()) {
    expected.insert(u.name);
    if (u.abbreviation) expected.insert(*u.abbreviation);
  }
  EXPECT_EQ(unique, expected);
}

TEST(UnitMan, BasesByIdFollowTheTableLoaded) {
  auto man = UnitMan::create(core::BaseResourcesPackaged::instance());
  const auto bases = man->unitBases();
  ASSERT_TRUE(bases);
  struct Case {
    units::UnitInfo unit;
    std::string base;
  };
  const Case cases[] = {
      {units::UnitInfo("minute"), "second"},        // the table's entry gives the base
      {units::UnitInfo("min"), "second"},           // an abbreviation names the same entry
      {units::UnitInfo("minute", "hour"), "hour"},  // an own base is never looked up
      {units::UnitInfo("second"), "second"},        // a base unit is its own base
      {units::UnitInfo("furlong"), "furlong"},      // no entry: the name itself
      {units::UnitInfo("Enum"), "count"},          {units::UnitInfo("NONE"), "unknownUnits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit.toString());
    EXPECT_EQ(units::nameOfId(c.unit.baseIdIn(bases.get())), c.base);
    EXPECT_EQ(c.unit.baseIdIn(bases.get()), units::idOfName(c.base));
    EXPECT_EQ(newestBase(c.unit), c.base);  // the newest table is this one
  }
  // Ids name the same text in every table.
  auto other = UnitMan::create(core::BaseResourcesPackaged::instance());
  EXPECT_EQ(units::UnitInfo("min").baseIdIn(other->unitBases().get()),
            units::UnitInfo("minute").baseIdIn(bases.get()));
}

TEST(UnitMan, NameIdsAreOnePerNameWhileThreadsAddNames) {
  // Enough new names to make the table grow several times while the
  // threads look up and add the same names in different orders.
  constexpr int kNames = 20000, kThreads = 4;
  std::vector<std::vector<units::NameId>> ids(kThreads, std::vector<units::NameId>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNames; ++i) {
        const int n = t % 2 == 0 ? i : kNames - 1 - i;
        ids[t][n] = units::idOfName("ids-test-" + std::to_string(n));
      }
    });
  for (auto& thread : threads) thread.join();
  std::set<units::NameId> distinct;
  for (int i = 0; i < kNames; ++i) {
    for (int t = 1; t < kThreads; ++t) ASSERT_EQ(ids[t][i], ids[0][i]) << i;
    ASSERT_EQ(units::nameOfId(ids[0][i]), "ids-test-" + std::to_string(i));
    distinct.insert(ids[0][i]);
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
  EXPECT_EQ(units::idOfName("bool"), units::names::kBool);
  EXPECT_EQ(units::idOfName("unknownUnits"), units::names::kUnknownUnits);
}

TEST(UnitMan, ProperNamesAndTheWarningForUnknownOnes) {
  auto man = UnitMan::create(core::BaseResourcesPackaged::instance());
  EXPECT_EQ(man->getProperName("m"), "meter");
  EXPECT_EQ(man->getProperName("kilometer"), "kilometer");
  CaptureOut out;
  EXPECT_EQ(man->getProperName("x"), "x");
  EXPECT_EQ(out.str(), "\x1b[33mWARN\x1b[39m: getProperName: Should not happen: unresolved unitsName=`x`\n");
}

TEST(UnitMan, LoadsOnFirstQueryOnlyAndAgainOnReload) {
  CaptureLog log(spdlog::level::debug);
  auto man = UnitMan::create(core::BaseResourcesPackaged::instance());
  EXPECT_EQ(log.str(), "");
  const size_t n = man->units().size();
  man->resolveUnitsName("m");
  const std::string once = "debug loading units\ndebug loadUnitsFromInternal json/Units.json\ndebug loaded " +
                           std::to_string(n) + " units\n";
  EXPECT_EQ(log.str(), once);
  man->loadUnits();
  EXPECT_EQ(log.str(), once + once);
}

TEST(UnitMan, ATreeReadsItsUnitSourceNeverAJsonTable) {
  infotest::TempDir dir;
  dir.write("Source/units/Units.cpp", "#include \"x\"\n");
  dir.write("json/Units.json", R"([{"name":"meter","abbreviation":"m"}])");
  // The tree's own table is scanned; the packaged file of a tree is never read.
  auto man = UnitMan::create(dir.provider());
  CaptureOut out;
  EXPECT_TRUE(man->units().empty());
  EXPECT_FALSE(man->resolveUnitsName("m"));
}

TEST(UnitMan, TheNewestTableAnswersUnitComparisons) {
  auto first = UnitMan::create(core::BaseResourcesPackaged::instance());
  infotest::TempDir empty;
  auto second = UnitMan::create(empty.provider());  // never queried
  CaptureOut out;
  // "minute" has the base unit "second" in the packaged table only; the
  // newest table (the empty one) does not know it.
  EXPECT_EQ(newestBase(units::UnitInfo("minute")), "minute");
  auto third = UnitMan::create(core::BaseResourcesPackaged::instance());
  EXPECT_EQ(newestBase(units::UnitInfo("minute")), "second");
}

}  // namespace
}  // namespace orvalin::info
