#pragma once
// Where a run's vehicle definitions come from, and the run's one facade.
#include <memory>
#include <optional>
#include <string>

#include "core/session/BaseResources.h"
#include "orvalin2xml/OxOpts.h"

namespace orvalin::core {
class OrvalinCore;
}

namespace orvalin::ox {

/// The vehicle-application directory named by `--skarvo` of `sub`, else by
/// the environment variable SKARVO_APP_DIR (an empty value counts as set).
std::optional<std::string> getSkarvoDir(const SubCmdCommon& sub);

/// The provider for `sub`: a directory provider over getSkarvoDir() exactly as
/// given (not checked), else the packaged copy, announced by a light-cyan
/// warning on standard output.
std::shared_ptr<const core::BaseResources> chooseBaseResources(const SubCmdCommon& sub);

/// Chooses the provider (chooseBaseResources), publishes it for the facade and
/// returns the run's facade. Called once per run, as the first step of
/// `compile`, `info`, `prettify` and `markdown`.
std::shared_ptr<core::OrvalinCore> getOrvalinCore(const SubCmdCommon& sub);

}  // namespace orvalin::ox
