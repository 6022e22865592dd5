// Gps: the receiver in the mast, usable at the surface only.
#ifndef NAV_GPS_IF_H
#define NAV_GPS_IF_H

#include "data/ElementURI.h"

namespace GpsIF {
  static const Str NAME("Gps");

  static const DataURI LATITUDE(NAME, StdDataNames::LATITUDE, "Latitude of the last fix.", Units::ANGULAR_DEGREE);
  static const DataURI LONGITUDE(NAME, StdDataNames::LONGITUDE, "Longitude of the last fix.", Units::ANGULAR_DEGREE);
#include "navModule/common/FixQualityURIs.h"
  static const ConfigURI FIX_TIMEOUT("fixTimeout", "Longest wait for a fix after surfacing.", Units::MINUTE);
}

/* The antenna is a component of its own, so that its mounting can be
   configured without touching the receiver. */
namespace GpsAntennaIF {
  static const NameURI NAME("GpsAntenna");

  static const ConfigURI MAST_HEIGHT("mastHeight", "Height of the antenna above the waterline.", Units::METER);
}

#endif
