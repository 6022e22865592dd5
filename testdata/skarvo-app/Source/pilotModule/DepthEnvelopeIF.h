// DepthEnvelope: keeps the vehicle between a shallowest and a deepest depth
// and above a minimum altitude, whatever the other behaviors ask for.
#ifndef PILOT_DEPTH_ENVELOPE_IF_H
#define PILOT_DEPTH_ENVELOPE_IF_H

#include "data/ElementURI.h"

namespace DepthEnvelopeIF {
  static const Str NAME("DepthEnvelope");

  static const SettingURI MIN_DEPTH("minDepth", "Shallowest depth allowed.", Units::METER);
  static const SettingURI MAX_DEPTH("maxDepth", "Deepest depth allowed.", Units::METER);
  static const SettingURI MIN_ALTITUDE("minAltitude", "Smallest height above the sea floor allowed.", Units::METER, 3.5);

  static const OutputURI ENVELOPE_VIOLATED(NAME, "envelopeViolated", "True while the vehicle is outside the envelope.", Units::BOOL);
}

#endif
