// Stand-in until the unit-table scanner is built: reads no unit.
#include "core/info/skarvo/units/UnitsCppParser.h"

#include "core/cutil/Logger.h"

namespace orvalin::info {

UnitsCppParser::UnitsCppParser(std::string text) : text_(std::move(text)) {}

std::vector<units::UnitInfo> UnitsCppParser::parseUnits() {
  OV_WARN("the unit-table scanner is not available in this build: no units read from Units.cpp");
  return {};
}

}  // namespace orvalin::info
