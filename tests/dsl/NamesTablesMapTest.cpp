// The table of nested aggregates and behaviors: lookups across index
// growth, replacement, the order of recording, and table equality that does
// not depend on that order.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dsl/Symbols.h"
#include "core/dsl/TablesMap.h"

using namespace orvalin::dsl;

namespace {

// Gives tables with a single setting whose name acts as a mark: a test tells which tables it got
// back by counting that name. The entry has no unit, so these tables suit only tests that never
// read one.
SymbolsPtr tablesWith(const std::string& setting) {
  auto t = std::make_shared<Symbols>();
  t->settings.emplace(
      setting, std::make_shared<const SymbolEntry>(QID("T", setting), nullptr, false, std::nullopt, nullptr));
  return t;
}

std::string nameOf(int i) { return "leg" + std::to_string(i); }

// Runs each size with and without reserving first, since reserving may change when the index grows
// but not what is found.
TEST(NamesTablesMap, EveryNameIsFoundAcrossGrowthAndNoOtherIs) {
  // Sizes around the first index rebuilds, and a mission-sized one.
  for (const int n : {0, 1, 7, 8, 9, 33, 5000}) {
    SCOPED_TRACE(n);
    for (const bool reserved : {false, true}) {
      TablesMap m;
      if (reserved) m.reserve(static_cast<size_t>(n));
      // The tables carry their own key as a mark, so the loop below also notices a name that leads
      // to another name's tables.
      for (int i = 0; i < n; ++i) m.insert_or_assign(nameOf(i), tablesWith(nameOf(i)));
      ASSERT_EQ(m.size(), static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const auto it = m.find(nameOf(i));
        ASSERT_NE(it, m.end()) << nameOf(i);
        EXPECT_EQ(it->first, nameOf(i));
        EXPECT_EQ(it->second->settings.count(nameOf(i)), 1u);
      }
      // Near misses: the empty name, the next number after the last one, the bare prefix and
      // "leg-1". For a size of 0, nameOf(n) is "leg0", which is missing too.
      for (const std::string& missing : {std::string(), nameOf(n), std::string("leg"), nameOf(-1)})
        EXPECT_EQ(m.count(missing), 0u) << missing;
    }
  }
}

TEST(NamesTablesMap, NamesIterateInTheOrderFirstRecorded) {
  TablesMap m;
  for (const char* name : {"b", "", "a", "c"}) m.insert_or_assign(name, tablesWith(name));
  // Replacing keeps the place of the first recording, so b still comes first below although its
  // tables are new.
  m.insert_or_assign("b", tablesWith("again"));  // replaced where it stands
  std::vector<std::string> names;
  for (const auto& [name, tables] : m) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "", "a", "c"}));
  EXPECT_EQ(m.at("b")->settings.count("again"), 1u);
  EXPECT_EQ(m.at("")->settings.count(""), 1u);
}

TEST(NamesTablesMap, EmplaceKeepsWhatIsRecordedAndAtThrowsForAMissingName) {
  TablesMap m;
  // The result tells whether the name was new. A second emplace leaves the recorded tables alone,
  // where insert_or_assign would replace them.
  EXPECT_TRUE(m.emplace("A", tablesWith("first")));
  EXPECT_FALSE(m.emplace("A", tablesWith("second")));
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at("A")->settings.count("first"), 1u);
  EXPECT_THROW((void)m.at("B"), std::out_of_range);
  // A map that never held anything must throw as well, not only one that lacks the name.
  EXPECT_THROW((void)TablesMap().at("A"), std::out_of_range);
}

TEST(NamesTablesMap, ACopyChangesApart) {
  TablesMap m;
  for (int i = 0; i < 20; ++i) m.insert_or_assign(nameOf(i), tablesWith("x"));
  TablesMap copy = m;
  copy.insert_or_assign("extra", tablesWith("y"));
  // Replaces the copy's pointer for a name both maps hold. The original must keep its own, so
  // entries may not be shared between the two.
  copy.insert_or_assign(nameOf(3), tablesWith("z"));
  EXPECT_EQ(m.size(), 20u);
  EXPECT_EQ(m.count("extra"), 0u);
  EXPECT_EQ(m.at(nameOf(3))->settings.count("x"), 1u);
  EXPECT_EQ(copy.size(), 21u);
  EXPECT_EQ(copy.at(nameOf(3))->settings.count("z"), 1u);
}

TEST(NamesTablesMap, ScopeTablesRecordedInAnotherOrderAreEqualWithEqualHashes) {
  Symbols a;
  Symbols b;
  for (int i = 0; i < 50; ++i) a.aggregates.insert_or_assign(nameOf(i), tablesWith(nameOf(i)));
  // Records the same names backwards. The tables are also built anew, so equality has to compare
  // their contents and not their pointers.
  for (int i = 49; i >= 0; --i) b.aggregates.insert_or_assign(nameOf(i), tablesWith(nameOf(i)));
  a.behaviors.insert_or_assign("Helm:GoToWaypoint", tablesWith("speed"));
  b.behaviors.insert_or_assign("Helm:GoToWaypoint", tablesWith("speed"));
  EXPECT_TRUE(a == b);
  // The hash must not depend on the order either, or equal tables would have different hashes.
  EXPECT_EQ(a.hash(), b.hash());

  // The set of names stays the same and only one name's tables differ, so comparing names or sizes
  // alone would miss it.
  b.aggregates.insert_or_assign(nameOf(7), tablesWith("other"));
  EXPECT_FALSE(a == b);
  Symbols c = a;
  // The reverse case: every name in a is also in c with the same tables, and only the extra name
  // makes them unequal.
  c.aggregates.insert_or_assign("more", tablesWith("x"));
  EXPECT_FALSE(a == c);
}

}  // namespace
