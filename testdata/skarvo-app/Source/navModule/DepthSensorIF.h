// DepthSensor: the pressure sensor and the depth derived from it.
#ifndef NAV_DEPTH_SENSOR_IF_H
#define NAV_DEPTH_SENSOR_IF_H

#include "data/ElementURI.h"

namespace DepthSensorIF {
  static const Str NAME("DepthSensor");

  // The standard name comes from a shared constant; the pressure below uses a literal and has no
  // description.
  static const DataURI DEPTH(NAME, StdDataNames::DEPTH, "Depth below the surface, from the pressure sensor.", Units::METER);
  static const DataURI PRESSURE(NAME, "pressure", Units::DECIBAR);
  static const ConfigURI OFFSET("offset", "Mounting offset of the sensor below the vehicle reference point.", Units::METER);
  // A unit argument is given even for a raw frame, as Units::NONE.
  static const BlobURI RAW_FRAME(NAME, "rawFrame", "Last frame as received from the sensor.", Units::NONE);
}

#endif
