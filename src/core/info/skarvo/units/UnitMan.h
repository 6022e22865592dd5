#pragma once
// The unit table of one knowledge base: from Source/units/Units.cpp of a
// source tree (the unit-table scanner) or from the packaged json/Units.json,
// chosen by the kind of resource provider alone.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/info/common/LoadOutcome.h"
#include "core/parsing/ast/Units.h"
#include "core/session/BaseResources.h"

namespace orvalin::info {

namespace UnitsJsonParser {
/// The packaged table; see units::UnitInfo::parseJsonString.
std::vector<units::UnitInfo> parseUnits(std::string_view text);
}  // namespace UnitsJsonParser

class UnitMan : public std::enable_shared_from_this<UnitMan> {
  struct Tag {};

 public:
  /// A new, unloaded table; it becomes the newest table of the process (the
  /// one whose bases the check reads: NewestUnits.h).
  static std::shared_ptr<UnitMan> create(std::shared_ptr<const core::BaseResources> baseResources);
  UnitMan(Tag, std::shared_ptr<const core::BaseResources> baseResources);

  /// Every unit in table order, duplicates kept.
  std::vector<units::UnitInfo> units();
  /// The unit under exactly this name or abbreviation.
  std::optional<units::UnitInfo> resolveUnitsName(const std::string& name);
  /// The name of the unit under `name` (a name or an abbreviation); an
  /// unknown key prints a warning and comes back unchanged.
  std::string getProperName(const std::string& name);
  /// Every name and abbreviation, each once.
  std::vector<std::string> getAllUnitIds();
  /// The base units by name id, worked out when the table loads.
  std::shared_ptr<const units::UnitBases> unitBases();
  /// False when the load reported an error: there is then no table (not an
  /// empty one), and the queries above find nothing until the next loadUnits.
  bool hasTable();

  /// Loads the table again from its source.
  void loadUnits();

  /// The units of the source tree under `skarvoDir`, or why there are none
  /// (an empty text when the scanner has already said why).
  static LoadOutcome<std::vector<units::UnitInfo>> loadUnitsFromSkarvo(const std::string& skarvoDir);

 private:
  struct Table {
    bool present = true;  // false after a load that reported an error
    std::vector<units::UnitInfo> units;
    std::unordered_map<std::string, units::UnitInfo> unitsById;
    std::vector<std::string> allUnitIds;
    std::shared_ptr<const units::UnitBases> bases;
  };
  std::shared_ptr<const Table> table();
  std::shared_ptr<const Table> doLoadTable();
  LoadOutcome<std::vector<units::UnitInfo>> doLoadUnits();
  LoadOutcome<std::vector<units::UnitInfo>> loadUnitsFromInternal();

  std::shared_ptr<const core::BaseResources> baseResources_;
  std::mutex mutex_;
  std::shared_ptr<const Table> table_;
};

}  // namespace orvalin::info
