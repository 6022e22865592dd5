// Comms module: registers the Comms components with the Kelvane framework.
#ifndef COMMS_MODULE_H
#define COMMS_MODULE_H

#include "kelvane/Module.h"

class CommsModule : public kelvane::Module {
 public:
  CommsModule();
  void registerComponents() override;
};

#endif  // COMMS_MODULE_H
