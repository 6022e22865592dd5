// Dvl: the Doppler velocity log, giving altitude and speed over ground.
#ifndef NAV_DVL_IF_H
#define NAV_DVL_IF_H

#include "data/ElementURI.h"

namespace DvlIF {
  static const Str NAME("Dvl");

  // Named through a shared constant, whereas the remaining elements use literals.
  static const DataURI ALTITUDE(NAME, StdDataNames::ALTITUDE, "Height above the sea floor.", Units::METER);
  static const DataURI BOTTOM_LOCK(NAME, "bottomLock", "True while the beams see the bottom.", Units::BOOL);
  // Both velocity components omit the description, so the unit follows the name directly.
  static const DataURI VELOCITY_FORWARD(NAME, "velocityForward", Units::METER_PER_SECOND);
  static const DataURI VELOCITY_STARBOARD(NAME, "velocityStarboard", Units::METER_PER_SECOND);
  // The trailing 4 is in hertz, one ping every 0.25 seconds.
  static const RestartConfigURI PING_RATE("pingRate", Units::HERTZ, 4);
}

#endif
