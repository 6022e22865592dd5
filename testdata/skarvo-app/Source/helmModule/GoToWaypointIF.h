// GoToWaypoint: drives to one point and stops there.
#ifndef HELM_GO_TO_WAYPOINT_IF_H
#define HELM_GO_TO_WAYPOINT_IF_H

#include "data/ElementURI.h"

namespace GoToWaypointIF {
  // Defined first because the outputs below take it as their first argument; the settings start
  // with their own name instead.
  static const Str NAME("GoToWaypoint");

  static const SettingURI LATITUDE("latitude", "Latitude of the waypoint.", Units::ANGULAR_DEGREE);
  static const SettingURI LONGITUDE("longitude", "Longitude of the waypoint.", Units::ANGULAR_DEGREE);
  static const SettingURI SPEED("speed", "Commanded speed through the water.", Units::METER_PER_SECOND);
  // Of the four settings, this one carries a value after its unit: 5 metres.
  static const SettingURI ARRIVAL_RADIUS("arrivalRadius", "Distance at which the waypoint counts as reached.", Units::METER, 5);

  static const OutputURI ARRIVED(NAME, "arrived", "True once the waypoint is reached.", Units::BOOL);
  // Without a description the unit moves up to third place, so arguments cannot be read by
  // position alone.
  static const OutputURI BEARING(NAME, "bearing", Units::ANGULAR_DEGREE);
}

#endif
