// A probe whose header holds a malformed declaration (skipped silently)
// and an include of shared elements.
#ifndef ALPHA_PROBE_IF_H
#define ALPHA_PROBE_IF_H

namespace ProbeIF {
  static const Str NAME("Probe");

  static const DataURI TEMPERATURE(NAME, StdDataNames::TEMPERATURE, "Water temperature.", Units::CELSIUS);
  static const SettingURI GAIN("gain");  // no unit: not an element
  enum Mode { OFF = 0, ON = 1 };
#include "alphaModule/Shared.h"
  static const StringSettingURI LABEL("label", "Free text " "shown in logs.");
}

#endif
