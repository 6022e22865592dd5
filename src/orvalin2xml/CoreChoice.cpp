/*
 * Picks one source of vehicle definitions for a run and hands it to the facade. The option beats
 * the environment variable, and the packaged copy, with its warning, comes in only when both are
 * absent.
 */
#include "orvalin2xml/CoreChoice.h"

#include <cstdlib>
#include <iostream>

#include "core/OrvalinCore.h"

namespace orvalin::ox {

std::optional<std::string> getSkarvoDir(const SubCmdCommon& sub) {
  if (sub.skarvoDir) return sub.skarvoDir;
  if (const char* env = std::getenv("SKARVO_APP_DIR")) return std::string(env);
  return std::nullopt;
}

std::shared_ptr<const core::BaseResources> chooseBaseResources(const SubCmdCommon& sub) {
  if (auto dir = getSkarvoDir(sub)) return std::make_shared<core::BaseResourcesDir>(*dir);
  std::cout << "\x1b[96m"
               "WARN: No --skarvo option was given and undefined SKARVO_APP_DIR env var.\n"
               "  Will use packaged supporting resources (which might be out-of-date).\n"
               "\x1b[39m\n"
            << std::flush;
  return core::BaseResourcesPackaged::instance();
}

std::shared_ptr<core::OrvalinCore> getOrvalinCore(const SubCmdCommon& sub) {
  // Published before create() is called, so that the facade returned below already has its
  // resources to draw on.
  core::OrvalinCore::setBaseResources(chooseBaseResources(sub));
  return core::OrvalinCore::create();
}

}  // namespace orvalin::ox
