// Kalman: tuning of the navigation filter.
#ifndef NAV_KALMAN_IF_H
#define NAV_KALMAN_IF_H

#include "data/ElementURI.h"

namespace KalmanIF {
  static const Str NAME("Kalman");

  // In a Kalman filter, raising this relative to MEASUREMENT_NOISE makes the estimate follow the
  // measurements more closely; here the ratio is 1 to 10.
  static const ConfigURI PROCESS_NOISE("processNoise", Units::NONE, 0.01);
  static const ConfigURI MEASUREMENT_NOISE("measurementNoise", Units::NONE, 0.1);
}

#endif
