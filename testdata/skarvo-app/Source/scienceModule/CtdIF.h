// Ctd: conductivity, temperature and depth probe of the science bay.
#ifndef SCIENCE_CTD_IF_H
#define SCIENCE_CTD_IF_H

#include "data/ElementURI.h"

namespace CtdIF {
  // Declares the quantities the probe reports and the keys that configure it; the data entries are
  // built from NAME, which must therefore be defined before them.
  static const Str NAME("Ctd");

  static const DataURI TEMPERATURE(NAME, StdDataNames::TEMPERATURE, "Water temperature.", Units::CELSIUS);
  static const DataURI CONDUCTIVITY(NAME, "conductivity", Units::SIEMENS_PER_METER);
  static const DataURI SALINITY(NAME, StdDataNames::SALINITY, "Practical salinity computed from conductivity and temperature.", Units::PSU);
  static const DataURI SOUND_SPEED(NAME, "soundSpeed", "Speed of sound from the Chen-Millero equation.", Units::METER_PER_SECOND);
  // Unlike the data entries, config entries take no component name, so they do not depend on NAME.
  static const ConfigURI SAMPLE_RATE("sampleRate", Units::HERTZ, 2);
  static const ConfigURI PUMP_ENABLED("pumpEnabled", "Run the pump while sampling.", Units::BOOL, true);
}

#endif
