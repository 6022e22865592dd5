/*
 * Decodes unit tables from JSON, derives the base unit a unit is compared by, and offers a few
 * predefined units. The lookup for units that carry no base unit of their own goes through one
 * resolver kept in the compile session, so it must be set before such a unit is asked for its
 * effective base unit. Decoding needs no resolver; it reports a bad table on the console and
 * yields an empty list instead of throwing.
 */
#include "core/parsing/Units.h"

#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/CompileSession.h"
#include "core/cutil/Console.h"

namespace orvalin::units {

namespace {

// Locale-independent lower-casing; unit names and base units are ASCII.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The session holds the resolver opaquely; only this module sets it, always
// as a UnitResolver.
std::shared_ptr<const UnitResolver> newestResolver() {
  return std::static_pointer_cast<const UnitResolver>(
      core::CompileSession::instance().newestUnitResolver());
}

UnitPtr predefined(const char* name) { return std::make_shared<const UnitInfo>(name); }

// Strict typed decoding of one element: "name" a string; the optional members
// absent, null or of their type; anything else fails the whole table.
UnitInfo decodeUnit(const nlohmann::json& j) {
  if (!j.is_object()) throw std::invalid_argument("unit is not an object");
  const auto name = j.find("name");
  if (name == j.end() || !name->is_string()) throw std::invalid_argument("name");
  auto optString = [&](const char* key) -> std::optional<std::string> {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(key);
    return it->get<std::string>();
  };
  std::optional<std::string> baseUnit = optString("baseUnit");
  std::optional<std::string> abbreviation = optString("abbreviation");
  std::optional<core::Position> position;
  const auto pos = j.find("position");
  if (pos != j.end() && !pos->is_null()) position = pos->get<core::Position>();
  // Only the base unit is folded to lower case; the name and abbreviation keep the spelling of the
  // table.
  if (baseUnit) baseUnit = lowerAscii(*baseUnit);
  return UnitInfo(name->get<std::string>(), std::move(baseUnit), std::move(abbreviation),
                  position);
}

}  // namespace

UnitInfo::UnitInfo(std::string name, std::optional<std::string> baseUnit,
                   std::optional<std::string> abbreviation, std::optional<core::Position> position)
    : name(std::move(name)),
      baseUnit(std::move(baseUnit)),
      abbreviation(std::move(abbreviation)),
      position(position) {}

// The position counts too: units alike in all else but read from different places are unequal.
bool UnitInfo::operator==(const UnitInfo& o) const {
  return name == o.name && baseUnit == o.baseUnit && abbreviation == o.abbreviation &&
         position == o.position;
}

size_t UnitInfo::hash() const {
  size_t h = std::hash<std::string>()(name);
  // An absent field adds 0 and a present one its hash plus 1, so that a missing value and one
  // hashing to 0 normally differ. The fields hashed must stay among those equality compares.
  h = pprint::hashCombine(h, baseUnit ? std::hash<std::string>()(*baseUnit) + 1 : 0);
  h = pprint::hashCombine(h, abbreviation ? std::hash<std::string>()(*abbreviation) + 1 : 0);
  h = pprint::hashCombine(h, position ? std::hash<core::Position>()(*position) + 1 : 0);
  return h;
}

std::string UnitInfo::toString() const { return pprint::textOf(*this); }

std::string UnitInfo::effectiveBaseUnit() const {
  std::string candidate;
  if (baseUnit) {
    candidate = *baseUnit;
  } else {
    const auto resolver = newestResolver();
    // Two separate tests: the pointer is null after a clear, while an empty resolver that was set
    // still arrives in a non-null pointer.
    if (!resolver || !*resolver)
      throw std::logic_error("requirement failed: no unit table has been loaded");
    const std::optional<UnitInfo> entry = (*resolver)(name);
    // A unit the table lacks, or lists without a base unit, is its own base unit.
    candidate = entry && entry->baseUnit ? *entry->baseUnit : name;
  }
  // No unit name or base unit the system reads holds a "."; one that does is
  // a broken table, not a unit to compare.
  if (candidate.find('.') != std::string::npos) throw std::logic_error("assertion failed");
  // Lower case serves the two comparisons only: "Enum" gives "count", but a candidate "Meter"
  // comes back as "Meter".
  const std::string lower = lowerAscii(candidate);
  if (lower == "enum") return "count";
  if (lower == "none") return "unknownUnits";
  return candidate;
}

// The name is tested first, so "bool" itself is answered without a resolver; other names may throw
// from the lookup.
bool UnitInfo::isBoolean() const { return name == "bool" || effectiveBaseUnit() == "bool"; }

bool UnitInfo::isCount() const {
  return name == CountUnitInfo()->name || effectiveBaseUnit() == "count";
}

std::vector<UnitInfo> UnitInfo::parseJsonString(std::string_view text) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_array()) throw std::invalid_argument("not an array");
    std::vector<UnitInfo> units;
    units.reserve(j.size());
    for (const auto& element : j) units.push_back(decodeUnit(element));
    // An empty array also gives an empty list, so callers cannot tell it from a failure by the
    // result.
    return units;
  } catch (const std::exception&) {
    cutil::printlnRed("cannot parse string for `List[UnitInfo]`");
    return {};
  }
}

const UnitPtr& UnknownUnitInfo() {
  // Built once on first call, thread-safely; later calls return a reference to the same pointer.
  static const UnitPtr u = predefined("unknownUnits");
  return u;
}
const UnitPtr& BooleanUnitInfo() {
  static const UnitPtr u = predefined("bool");
  return u;
}
const UnitPtr& CountUnitInfo() {
  static const UnitPtr u = predefined("count");
  return u;
}
const UnitPtr& SecondUnitInfo() {
  static const UnitPtr u = predefined("second");
  return u;
}
const UnitPtr& StringUnitInfo() {
  static const UnitPtr u = predefined("string");
  return u;
}

void setNewestUnitResolver(UnitResolver resolver) {
  core::CompileSession::instance().setNewestUnitResolver(
      std::make_shared<const UnitResolver>(std::move(resolver)));
}

// From here on, a unit without its own base unit throws in effectiveBaseUnit until a resolver is
// set again.
void clearNewestUnitResolver() {
  core::CompileSession::instance().setNewestUnitResolver(nullptr);
}

}  // namespace orvalin::units
