#pragma once
// The unit-table scanner: reads the vehicle application's unit-definition
// source Source/units/Units.cpp (one "#" line, then base-unit and unit
// declarations).
#include <optional>
#include <string>
#include <vector>

#include "core/parsing/ast/Units.h"
#include "core/parsing/peg/Peg.h"
#include "core/source/Position.h"

namespace orvalin::info {

class UnitsCppParser {
 public:
  explicit UnitsCppParser(std::string text);
  // The cursor points into the text.
  UnitsCppParser(const UnitsCppParser&) = delete;
  UnitsCppParser& operator=(const UnitsCppParser&) = delete;

  /// The units in source order, derived units with their base unit
  /// lower-cased. A text that does not parse prints
  /// "Error: Could not parse: <failure>" and gives no table at all.
  /// A base unit (no base unit of its own) whose name holds "." is reported
  /// on its own "Error:" line and left out.
  std::optional<std::vector<units::UnitInfo>> parseUnits();

  /// The engine's outcome over the whole text, quietly (no expected items).
  /// Each entry is present; base units are still as written. A failure's
  /// trace must run while this parser lives.
  peg::Result<std::vector<std::optional<units::UnitInfo>>> parseText() const;

 private:
  std::string text_;
  mutable cutil::PositionCursor cursor_;
};

}  // namespace orvalin::info
