// Nav module: registers the Nav components with the Kelvane framework.
#ifndef NAV_MODULE_H
#define NAV_MODULE_H

#include "kelvane/Module.h"

class NavModule : public kelvane::Module {
 public:
  NavModule();
  void registerComponents() override;
};

#endif  // NAV_MODULE_H
