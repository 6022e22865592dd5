// DeadReckon: the position estimate between fixes.
#ifndef NAV_DEAD_RECKON_IF_H
#define NAV_DEAD_RECKON_IF_H

#include "data/ElementURI.h"

namespace DeadReckonIF {
  static const Str NAME("DeadReckon");

  // Both coordinates take their names from shared constants, while the error below, particular to
  // this component, spells its name out.
  static const DataURI LATITUDE(NAME, StdDataNames::LATITUDE, "Estimated latitude.", Units::ANGULAR_DEGREE);
  static const DataURI LONGITUDE(NAME, StdDataNames::LONGITUDE, "Estimated longitude.", Units::ANGULAR_DEGREE);
  static const DataURI POSITION_ERROR(NAME, "positionError", "Estimated horizontal error of the position.", Units::METER);
  // The unit is BOOL, so the value after it is a truth value rather than a number.
  static const ConfigURI CURRENT_ESTIMATION("currentEstimation", "Estimate the water current from bottom track.", Units::BOOL, true);
}

#endif
