// Helm module: steering behaviors and the heading controller.
#ifndef HELM_MODULE_H
#define HELM_MODULE_H

#include "kelvane/Module.h"

class HelmModule : public kelvane::Module {
 public:
  HelmModule();
  void registerComponents() override;
};

#endif  // HELM_MODULE_H
