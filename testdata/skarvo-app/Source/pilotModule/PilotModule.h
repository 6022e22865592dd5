// Pilot module: registers the Pilot components with the Kelvane framework.
#ifndef PILOT_MODULE_H
#define PILOT_MODULE_H

#include "kelvane/Module.h"

class PilotModule : public kelvane::Module {
 public:
  PilotModule();
  void registerComponents() override;
};

#endif  // PILOT_MODULE_H
