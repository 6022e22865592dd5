// Vehicle: values that belong to the vehicle as a whole.
#ifndef VEHICLE_IF_H
#define VEHICLE_IF_H

#include "data/ElementURI.h"

namespace VehicleIF {
  static const Str NAME("Vehicle");

  static const UniversalURI BATTERY_CHARGE(NAME, "batteryCharge", "State of charge of the main battery.", Units::PERCENT);
  static const DataURI LEAK_DETECTED(NAME, "leakDetected", "True when any hull leak sensor is wet.", Units::BOOL);
  static const ConfigURI HULL_NUMBER(NAME, "hullNumber", Units::COUNT);
}

#endif
