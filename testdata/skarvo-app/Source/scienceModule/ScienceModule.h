// Science module: registers the Science components with the Kelvane framework.
#ifndef SCIENCE_MODULE_H
#define SCIENCE_MODULE_H

#include "kelvane/Module.h"

class ScienceModule : public kelvane::Module {
 public:
  ScienceModule();
  void registerComponents() override;
};

#endif  // SCIENCE_MODULE_H
