// OldFluorometer: the fluorometer of the first science bay, no longer fitted.
#ifndef SCIENCE_OLD_FLUOROMETER_IF_H
#define SCIENCE_OLD_FLUOROMETER_IF_H

#include "data/ElementURI.h"

namespace OldFluorometerIF {
  static const Str NAME("OldFluorometer");

  static const DataURI CHLOROPHYLL(NAME, "chlorophyll", Units::NONE);
}

#endif
