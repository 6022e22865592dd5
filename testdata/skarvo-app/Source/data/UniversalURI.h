// Universal variables: values every module may read and write, addressed in
// missions as Universal:<name>.
#ifndef DATA_UNIVERSAL_URI_H
#define DATA_UNIVERSAL_URI_H

#include "data/ElementURI.h"

class UniversalURI : public ElementURI {
 public:
  UniversalURI(const char* name, const char* description, const BaseUnit& unit);

  static const UniversalURI DEPTH, ALTITUDE, LATITUDE, LONGITUDE, HEADING, PITCH, ROLL, SPEED;
  static const UniversalURI WATER_TEMPERATURE, SALINITY, SOUND_SPEED, BATTERY_CHARGE;
  static const UniversalURI TIME_SINCE_DIVE, MISSION_ELAPSED_TIME, ACOUSTIC_RECEIVE_TIME;
  static const UniversalURI ABORT_REQUESTED;
};

#endif
