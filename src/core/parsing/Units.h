#pragma once
// Unit information: one unit of measure of the vehicle's unit table, and the
// unit that every expression of a syntax tree carries.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Position.h"
#include "core/pprint/Describe.h"

namespace orvalin::units {

/// An immutable unit value. Equality and hash cover all four fields, so a
/// unit made with the name "bool" and nothing else equals BooleanUnitInfo().
struct UnitInfo {
  std::string name;
  std::optional<std::string> baseUnit;      ///< the unit it is defined in; none for a base unit
  std::optional<std::string> abbreviation;  ///< its short symbol
  std::optional<core::Position> position;   ///< its declaration in the unit-definition source

  explicit UnitInfo(std::string name, std::optional<std::string> baseUnit = std::nullopt,
                    std::optional<std::string> abbreviation = std::nullopt,
                    std::optional<core::Position> position = std::nullopt);

  bool operator==(const UnitInfo& other) const;
  size_t hash() const;
  /// UnitInfo(name,Some(base),None,Some(Position(207,19)))
  std::string toString() const;

  /// The base unit by which units are compared: the own base unit, else the
  /// base unit of the newest unit table's entry of this name, else the name;
  /// "enum" (any case) reads "count", "none" (any case) reads "unknownUnits".
  /// Throws std::logic_error when no unit table was published yet.
  std::string effectiveBaseUnit() const;
  /// The name is exactly "unknownUnits" or "none". Inline: asked for every
  /// operand a check compares, and most names are neither (length first).
  bool isUnknown() const {
    const std::string_view n = name;
    return (n.size() == 12 && n == "unknownUnits") || (n.size() == 4 && n == "none");
  }
  /// The name, else the effective base unit, is exactly "bool".
  bool isBoolean() const;
  /// The name, else the effective base unit, is exactly "count".
  bool isCount() const;

  /// Reads a JSON unit table: an array of {"name", "baseUnit"?, "abbreviation"?,
  /// "position"?: {"line", "col"}}. All or nothing: a text that does not decode
  /// prints "cannot parse string for `List[UnitInfo]`" in red and gives an
  /// empty list. Base units come back lower-cased.
  static std::vector<UnitInfo> parseJsonString(std::string_view text);

  ORVALIN_FIELDS(UnitInfo, name, baseUnit, abbreviation, position)
};

using UnitPtr = std::shared_ptr<const UnitInfo>;

/// The predefined units, one shared instance each, with no base unit,
/// abbreviation or position.
const UnitPtr& UnknownUnitInfo();  ///< "unknownUnits"
const UnitPtr& BooleanUnitInfo();  ///< "bool"
const UnitPtr& CountUnitInfo();    ///< "count"
const UnitPtr& SecondUnitInfo();   ///< "second"
const UnitPtr& StringUnitInfo();   ///< "string"

/// Looks a unit up by its exact name in a unit table (loading it on first use).
using UnitResolver = std::function<std::optional<UnitInfo>(const std::string& name)>;

/// Publishes the resolver of the unit manager created most recently; the
/// knowledge base calls this whenever it creates one. Thread-safe.
void setNewestUnitResolver(UnitResolver resolver);
/// Removes the published resolver (tests).
void clearNewestUnitResolver();

}  // namespace orvalin::units

template <>
struct std::hash<orvalin::units::UnitInfo> {
  size_t operator()(const orvalin::units::UnitInfo& u) const { return u.hash(); }
};
