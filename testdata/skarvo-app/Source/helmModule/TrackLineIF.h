/*
 * TrackLine: steers the vehicle along the straight line between two points
 * and finishes when the end point is within the capture radius.
 */
#ifndef HELM_TRACK_LINE_IF_H
#define HELM_TRACK_LINE_IF_H

#include "data/ElementURI.h"
#include "units/Units.h"

namespace TrackLineIF {
  // Comes before the outputs and the data element, whose initialisers use it.
  static const Str NAME("TrackLine");

  // The line itself.
  static const SettingURI START_LATITUDE("startLatitude", "Latitude of the first point of the line.", Units::ANGULAR_DEGREE);
  // Like the other end-point coordinates this has no value after the unit, whereas CAPTURE_RADIUS
  // has one.
  static const SettingURI START_LONGITUDE("startLongitude", "Longitude of the first point of the line.", Units::ANGULAR_DEGREE);
  static const SettingURI END_LATITUDE("endLatitude", "Latitude of the last point of the line.", Units::ANGULAR_DEGREE);
  static const SettingURI END_LONGITUDE("endLongitude", "Longitude of the last point of the line.", Units::ANGULAR_DEGREE);

  // How it is followed.
  static const SettingURI SPEED("speed", "Commanded speed through the water.", Units::METER_PER_SECOND);
  // The adjacent literals join into one description, so the space ending the first piece is what
  // keeps "line" and "counts" apart. The value 10.0 is in metres.
  static const SettingURI CAPTURE_RADIUS("captureRadius",
                                         "Distance to the end point at which the line "
                                         "counts as done.",
                                         Units::METER, 10.0);
  // A string setting takes no unit, so the description is the last argument.
  static const StringSettingURI LINE_NAME("lineName", "Label of the line in the mission log.");

  // The sign matters: 3 metres to port of the line reads as -3.
  static const OutputURI CROSS_TRACK_ERROR(NAME, "crossTrackError", "Signed distance from the line, positive to starboard.", Units::METER);
  static const OutputURI DISTANCE_TO_GO(NAME, "distanceToGo", Units::METER);
  // Declared as data, unlike the two outputs above; its condition depends on CAPTURE_RADIUS.
  static const DataURI LEG_COMPLETE(NAME, "legComplete", "True once the end point is within the capture radius.", Units::BOOL);

  static const int MAX_LINE_SEGMENTS = 64;
  // All four parameters are doubles, so swapping latitude and longitude, or start and end, would
  // still compile.
  bool isValidLine(double startLat, double startLon, double endLat, double endLon);
}

#endif  // HELM_TRACK_LINE_IF_H
