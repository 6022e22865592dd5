// SampleWater: fills one of the water bottles at the current position.
#ifndef SCIENCE_SAMPLE_WATER_IF_H
#define SCIENCE_SAMPLE_WATER_IF_H

#include "data/ElementURI.h"

namespace SampleWaterIF {
  // Declares the bottle filler's settings and outputs as per-include constants; the outputs are
  // built from NAME, so it has to come first.
  static const Str NAME("SampleWater");

  static const SettingURI BOTTLE("bottle", "Number of the bottle to fill, from 1.", Units::COUNT);
  static const SettingURI FILL_TIME("fillTime", "How long the valve stays open.", Units::SECOND, 30);
  static const StringSettingURI SAMPLE_TAG("sampleTag", "Tag written to the sample log.");

  static const OutputURI FILLED(NAME, "filled", "True once the bottle is full.", Units::BOOL);
  // The unit follows the name directly here, so this relies on a constructor form without
  // description text.
  static const OutputURI WATER_TEMPERATURE(NAME, "waterTemperature", Units::CELSIUS);
}

#endif
