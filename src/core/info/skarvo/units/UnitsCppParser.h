#pragma once
// The unit-table scanner: reads the vehicle application's unit-definition
// source Source/units/Units.cpp (one "#" line, then base-unit and unit
// declarations).
#include <string>
#include <vector>

#include "core/parsing/Units.h"

namespace orvalin::info {

class UnitsCppParser {
 public:
  /// False while this build carries the stand-in that reads nothing; tests
  /// that compare a scanned tree with the packaged snapshot wait for it.
  static constexpr bool kImplemented = false;

  explicit UnitsCppParser(std::string text);

  /// The units in source order, derived units with their base unit
  /// lower-cased. A text that does not parse prints
  /// "Error: Could not parse: <failure>" and gives none.
  std::vector<units::UnitInfo> parseUnits();

 private:
  std::string text_;
};

}  // namespace orvalin::info
