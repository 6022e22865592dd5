// HelmControl: the heading controller shared by every steering behavior.
#ifndef HELM_CONTROL_IF_H
#define HELM_CONTROL_IF_H

#include "data/ElementURI.h"

namespace HelmControlIF {
  static const Str NAME("HelmControl");

  // The enumerators count from 0, so RUDDER_DIRECT is 2; inserting a mode before it would renumber
  // it.
  enum ControlMode { HEADING_HOLD, RATE_HOLD, RUDDER_DIRECT };

  static const ConfigURI RUDDER_LIMIT("rudderLimit", "Largest rudder angle the controller commands.", Units::ANGULAR_DEGREE, 25);
  // The second argument is the unit here, not a description, and 0.8 is the value.
  static const ConfigURI HEADING_GAIN("headingGain", Units::NONE, 0.8);
  static const RestartConfigURI CONTROL_RATE("controlRate", "Rate of the control loop; read at start-up only.", Units::HERTZ);
  // The name comes from a shared constant rather than a literal, unlike that of RUDDER_ANGLE
  // below.
  static const DataURI COMMANDED_HEADING(NAME, StdDataNames::COMMANDED_HEADING, "Heading the controller steers to.", Units::ANGULAR_DEGREE);
  static const DataURI RUDDER_ANGLE(NAME, "rudderAngle", Units::ANGULAR_DEGREE);
}

#endif
