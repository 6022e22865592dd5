// AcousticModem: the through-water link to the support ship.
#ifndef COMMS_ACOUSTIC_MODEM_IF_H
#define COMMS_ACOUSTIC_MODEM_IF_H

#include "data/ElementURI.h"

namespace AcousticModemIF {
  // Must stay above the elements that pass it on, since they are initialised in order.
  static const Str NAME("AcousticModem");

  static const DataURI LAST_RANGE(NAME, "lastRange", "Slant range to the last station heard.", Units::METER);
  static const DataURI RECEIVE_TIME(NAME, "receiveTime", Units::SECOND);
  // A value may follow the unit: 185 in decibels here, while the modem address below gives none.
  static const ConfigURI SOURCE_LEVEL("sourceLevel", "Transmit power.", Units::DECIBEL, 185);
  static const RestartConfigURI MODEM_ADDRESS("modemAddress", "Address of this vehicle on the acoustic network.", Units::COUNT);
}

#endif
