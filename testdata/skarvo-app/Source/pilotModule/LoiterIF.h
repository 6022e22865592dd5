// Loiter: circles a point at constant depth for a while.
#ifndef PILOT_LOITER_IF_H
#define PILOT_LOITER_IF_H

#include "data/ElementURI.h"

namespace LoiterIF {
  // Declares the names and units by which the loiter behavior's settings and outputs are known;
  // the constants are static, so each source file that includes the header gets its own copies.
  static const Str NAME("Loiter");

  static const SettingURI LATITUDE("latitude", "Latitude of the loiter centre.", Units::ANGULAR_DEGREE);
  static const SettingURI LONGITUDE("longitude", "Longitude of the loiter centre.", Units::ANGULAR_DEGREE);
  static const SettingURI RADIUS("radius", "Radius of the loiter circle.", Units::METER);
  static const SettingURI SPEED("speed", "Commanded speed through the water.", Units::METER_PER_SECOND);
  static const SettingURI DURATION("duration", "How long to loiter; zero loiters until preempted.", Units::MINUTE, 0);
  static const StringSettingURI DIRECTION("direction", "Turning direction, cw or ccw.");

  // NAME has to stay above the outputs: objects in a namespace are initialized in order of
  // definition, and both output constructors take it.
  static const OutputURI DEPTH(NAME, StdDataNames::DEPTH, "Depth held while loitering.", Units::METER);
  static const OutputURI LAPS(NAME, "laps", Units::COUNT);
}

#endif
