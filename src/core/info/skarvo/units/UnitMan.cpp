/*
 * Loads a unit table on first use and answers queries by name or abbreviation. Each load builds a
 * complete new `Table` that is not changed afterwards, and the mutex guards only the pointer to
 * it. Queries take that pointer through `table()` and read without the lock, so a reload swaps the
 * table without disturbing a reader. The units come from a source tree or a packaged JSON
 * resource, and both paths report through `LoadOutcome`.
 */
#include "core/info/skarvo/units/UnitMan.h"

#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/info/skarvo/units/NewestUnits.h"
#include "core/info/skarvo/units/UnitsCppParser.h"

namespace orvalin::info {

namespace UnitsJsonParser {
std::vector<units::UnitInfo> parseUnits(std::string_view text) {
  return units::UnitInfo::parseJsonString(text);
}
}  // namespace UnitsJsonParser

std::shared_ptr<UnitMan> UnitMan::create(std::shared_ptr<const core::BaseResources> baseResources) {
  auto man = std::make_shared<UnitMan>(Tag{}, std::move(baseResources));
  // The newest table stays reachable for unit comparisons after its
  // knowledge base is gone, as long as no newer one replaces it.
  units::setNewestUnitBases([man] { return man->unitBases(); });
  return man;
}

UnitMan::UnitMan(Tag, std::shared_ptr<const core::BaseResources> baseResources)
    : baseResources_(std::move(baseResources)) {}

std::shared_ptr<const UnitMan::Table> UnitMan::table() {
  // Held during the load too, so threads that ask at the same time share one load. A failed load
  // also leaves a table here, with `present` false, so it is not retried on each query.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!table_) table_ = doLoadTable();
  return table_;
}

void UnitMan::loadUnits() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces the old table even when the new load fails; the earlier units are not kept as a
  // fallback.
  table_ = doLoadTable();
}

std::shared_ptr<const UnitMan::Table> UnitMan::doLoadTable() {
  OV_DEBUG("loading units");
  LoadOutcome<std::vector<units::UnitInfo>> loaded = doLoadUnits();
  auto t = std::make_shared<Table>();
  if (loaded.value) {
    t->units = std::move(*loaded.value);
  } else {
    // An empty error means the reason has already been printed, so only `present` records the
    // failure.
    if (!loaded.error.empty()) cutil::loaderError(loaded.error);
    t->present = false;
  }
  for (const units::UnitInfo& u : t->units) t->unitsById.insert_or_assign(u.name, u);
  // Abbreviations go in after all names, and later entries replace earlier ones. If unit "aa" has
  // abbreviation "b" and another unit is named "b", the key "b" ends up at "aa".
  for (const units::UnitInfo& u : t->units)
    if (u.abbreviation) t->unitsById.insert_or_assign(*u.abbreviation, u);
  t->allUnitIds.reserve(t->unitsById.size());
  // Taken from the map's keys, so an id shared by several units appears once; the order is the
  // map's, not the table's.
  for (const auto& [id, _] : t->unitsById) t->allUnitIds.push_back(id);
  t->bases = units::UnitBases::ofTable(t->unitsById);
  OV_DEBUG("loaded {} units", t->units.size());
  return t;
}

LoadOutcome<std::vector<units::UnitInfo>> UnitMan::doLoadUnits() {
  // A source tree that cannot be read does not fall back to the packaged table.
  if (baseResources_->isDir()) return loadUnitsFromSkarvo(baseResources_->skarvoDir());
  return loadUnitsFromInternal();
}

LoadOutcome<std::vector<units::UnitInfo>> UnitMan::loadUnitsFromInternal() {
  OV_DEBUG("loadUnitsFromInternal json/Units.json");
  const core::ResourceResult r = baseResources_->loadResource("json/Units.json");
  if (!r.ok()) return LoadOutcome<std::vector<units::UnitInfo>>::failed(r.failure());
  return LoadOutcome<std::vector<units::UnitInfo>>::ok(UnitsJsonParser::parseUnits(r.text()));
}

LoadOutcome<std::vector<units::UnitInfo>> UnitMan::loadUnitsFromSkarvo(const std::string& skarvoDir) {
  OV_DEBUG("loadUnitsFromSkarvo Source/units/Units.cpp");
  try {
    UnitsCppParser scanner(cutil::loadFile(skarvoDir + "/Source/units/Units.cpp"));
    std::optional<std::vector<units::UnitInfo>> parsed = scanner.parseUnits();
    // The scanner has printed its own parse error by now; the empty text keeps `doLoadTable` from
    // printing a second one.
    if (!parsed) return LoadOutcome<std::vector<units::UnitInfo>>::failed("");
    return LoadOutcome<std::vector<units::UnitInfo>>::ok(std::move(*parsed));
  } catch (const cutil::FileError& e) {
    // A file that cannot be read becomes a failed outcome here, so the message reaches
    // `loaderError` instead of escaping from a query.
    return LoadOutcome<std::vector<units::UnitInfo>>::failed(e.what());
  }
}

std::vector<units::UnitInfo> UnitMan::units() { return table()->units; }

std::optional<units::UnitInfo> UnitMan::resolveUnitsName(const std::string& name) {
  // Holding the table keeps `it` valid if `loadUnits` swaps in another one during the lookup.
  const auto t = table();
  const auto it = t->unitsById.find(name);
  if (it == t->unitsById.end()) return std::nullopt;
  return it->second;
}

std::string UnitMan::getProperName(const std::string& name) {
  if (auto u = resolveUnitsName(name)) return u->name;
  cutil::printWarn("getProperName: Should not happen: unresolved unitsName=`" + name + "`");
  return name;
}

std::vector<std::string> UnitMan::getAllUnitIds() { return table()->allUnitIds; }

std::shared_ptr<const units::UnitBases> UnitMan::unitBases() { return table()->bases; }

// Loads the table if none is there yet, so the answer always reflects a finished load.
bool UnitMan::hasTable() { return table()->present; }

}  // namespace orvalin::info
