// Pilot module: registers the Pilot components.
#ifndef PILOT_MODULE_H
#define PILOT_MODULE_H

class PilotModule {};

#endif
