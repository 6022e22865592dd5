#pragma once
// Unit information: one unit of measure of the vehicle's unit table, and the
// unit that every expression of a syntax tree carries.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pprint/Describe.h"
#include "core/source/Position.h"

namespace orvalin::units {

/// A name that the check or the XML writer compares (a unit, a base unit,
/// an element name) as a small number: a name gets its id the first time it
/// is read (a unit table's names when the table loads) and keeps it for the
/// life of the process, so that ids compare across tables and units compare
/// without comparing text. The names below have fixed ids.
using NameId = uint32_t;
namespace names {
inline constexpr NameId kUnknownUnits = 0;     ///< "unknownUnits"
inline constexpr NameId kNone = 1;             ///< "none"
inline constexpr NameId kBool = 2;             ///< "bool"
inline constexpr NameId kCount = 3;            ///< "count"
inline constexpr NameId kSecond = 4;           ///< "second"
inline constexpr NameId kString = 5;           ///< "string"
inline constexpr NameId kAbsent = 0xFFFFFFFF;  ///< no base unit of its own
inline constexpr NameId kBroken = 0xFFFFFFFE;  ///< a base unit holding a "." (a broken table)
}  // namespace names

/// The id of `name` (case kept). Thread-safe; takes no lock for a name
/// already known.
NameId idOfName(std::string_view name);
/// The name of an id idOfName gave; the text lives until exit.
const std::string& nameOfId(NameId id);

class UnitBases;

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

  /// The base unit by which units are compared, as an id: the own base unit,
  /// else the base unit of the entry of this name in the unit table `bases`,
  /// else the name; "enum" (any case) reads "count", "none" (any case) reads
  /// "unknownUnits". The table is read only for a unit without a base unit of
  /// its own (and `bases` may then be null: "requirement failed"). A check
  /// holds one table while it runs and compares these.
  NameId baseIdIn(const UnitBases* bases) const;
  NameId nameId() const { return nameId_; }
  /// The base unit it is defined in, read as a base (enum reads count, none
  /// reads unknownUnits); names::kAbsent for a base unit.
  NameId ownBaseId() const { return ownBase_; }
  /// The name is exactly "unknownUnits" or "none". Inline: asked for every
  /// operand a check compares.
  bool isUnknown() const { return nameId_ == names::kUnknownUnits || nameId_ == names::kNone; }

  /// Reads a JSON unit table: an array of {"name", "baseUnit"?, "abbreviation"?,
  /// "position"?: {"line", "col"}}. All or nothing: a text that does not decode
  /// prints "cannot parse string for `List[UnitInfo]`" in red and gives an
  /// empty list. Base units come back lower-cased.
  static std::vector<UnitInfo> parseJsonString(std::string_view text);

  ORVALIN_FIELDS(UnitInfo, name, baseUnit, abbreviation, position)

 private:
  // Worked out from `name` and `baseUnit` by the constructor; the fields
  // are never changed afterwards.
  NameId nameId_;
  NameId nameBase_;  // the name read as a base unit
  NameId ownBase_;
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

/// The base units of one unit table by name id: what a unit without a base
/// unit of its own reads as its base. Immutable once made.
class UnitBases {
 public:
  /// Of a loaded table: each name and abbreviation with the unit it names.
  template <class Entries> static std::shared_ptr<const UnitBases> ofTable(const Entries& entries) {
    auto bases = std::make_shared<UnitBases>();
    for (const auto& [key, unit] : entries) bases->set(idOfName(key), unit.ownBaseId());
    return bases;
  }
  /// Of a bare lookup, which each question then asks (tests).
  static std::shared_ptr<const UnitBases> ofResolver(UnitResolver resolver);

  /// The own base of the table's unit under `unit`'s name; names::kAbsent
  /// when the table has none or it has no base of its own.
  NameId entryBase(const UnitInfo& unit) const {
    if (unit.nameId() < byName_.size()) return byName_[unit.nameId()];
    return resolver_ ? ask(unit) : names::kAbsent;
  }

 private:
  void set(NameId id, NameId base);
  NameId ask(const UnitInfo& unit) const;
  std::vector<NameId> byName_;  // by name id; kAbsent where no entry gives one
  UnitResolver resolver_;
};

}  // namespace orvalin::units

template <> struct std::hash<orvalin::units::UnitInfo> {
  size_t operator()(const orvalin::units::UnitInfo& u) const { return u.hash(); }
};
