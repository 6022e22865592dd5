// SendStatus: sends a short status message over the acoustic link at a fixed
// interval while the behavior runs.
#ifndef COMMS_SEND_STATUS_IF_H
#define COMMS_SEND_STATUS_IF_H

#include "data/ElementURI.h"

namespace SendStatusIF {
  static const Str NAME("SendStatus");

  static const SettingURI INTERVAL("interval", "Time between two status messages.", Units::MINUTE);
  static const SettingURI RECEIVER("receiver", "Acoustic address of the receiver.", Units::COUNT);
  static const StringSettingURI MESSAGE("message", "Extra text appended to every status message.");

  static const OutputURI MESSAGES_SENT(NAME, "messagesSent", Units::COUNT);
}

#endif
