// Ascend: rises at a controlled rate to a target depth (zero for the surface).
#ifndef PILOT_ASCEND_IF_H
#define PILOT_ASCEND_IF_H

#include "data/ElementURI.h"

namespace AscendIF {
  static const Str NAME("Ascend");

  static const SettingURI ASCENT_RATE("ascentRate", "Vertical speed while rising.", Units::METER_PER_SECOND, 0.25);
  static const SettingURI TARGET_DEPTH("targetDepth", "Depth at which the ascent ends.", Units::METER);
  static const SettingURI PITCH_LIMIT("pitchLimit", Units::ANGULAR_DEGREE);

  static const OutputURI REACHED_TARGET(NAME, "reachedTarget", Units::BOOL);
}

#endif
