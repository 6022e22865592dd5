/*
 * Builds and hands out the managers that hold the compiler's base knowledge, all fed from one
 * shared set of base resources. Creation registers the new instance with the compile session and
 * makes its component manager at once. The other four managers are built on first request, each
 * behind its own once-flag, so asking for one does not build the rest. Building and loading are
 * separate steps: the load method fetches each of the four through its accessor and then fills it.
 */
#include "core/info/BaseInfo.h"

#include <chrono>

#include "core/cutil/Logger.h"
#include "core/info/ComponentMan.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"
#include "core/session/CompileSession.h"

namespace orvalin::info {
std::shared_ptr<BaseInfo> BaseInfo::create(std::shared_ptr<const core::BaseResources> baseResources) {
  auto kb = std::make_shared<BaseInfo>(Tag{}, std::move(baseResources));
  core::CompileSession::instance().setNewestBaseInfo(kb);
  // Reads the resources through the member because the parameter was moved from above. They must
  // not be null here.
  OV_DEBUG("BaseInfo: baseResources={}", kb->baseResources_->toString());
  // Passes a weak pointer since the instance owns this manager; a strong one kept there would form
  // a cycle and neither would be freed.
  kb->componentMan_ = std::make_shared<ComponentMan>(std::weak_ptr<BaseInfo>(kb));
  ComponentMan::publish(kb->componentMan_);
  return kb;
}

std::shared_ptr<BaseInfo> BaseInfo::current() { return core::CompileSession::instance().newestBaseInfo(); }

BaseInfo::BaseInfo(Tag, std::shared_ptr<const core::BaseResources> baseResources)
    : baseResources_(std::move(baseResources)) {}

BaseInfo::~BaseInfo() = default;

std::shared_ptr<ElementUriMan> BaseInfo::elementUriManPtr() {
  // Concurrent first callers wait here until one has finished building. If building throws, the
  // flag stays unset and the next call tries again.
  std::call_once(elementUriOnce_, [&] {
    elementUriMan_ = std::make_shared<ElementUriMan>(baseResources_, "json/_elementUris.json");
  });
  return elementUriMan_;
}

std::shared_ptr<KelvaneDefs> BaseInfo::kelvaneDefsPtr() {
  std::call_once(kelvaneOnce_, [&] { kelvaneDefs_ = KelvaneDefs::create(baseResources_); });
  return kelvaneDefs_;
}

// The reference outlives the temporary pointer because the member also owns the manager, so it
// must not be used after this instance is gone.
ElementUriMan& BaseInfo::elementUriMan() { return *elementUriManPtr(); }
KelvaneDefs& BaseInfo::kelvaneDefs() { return *kelvaneDefsPtr(); }

UnitMan& BaseInfo::unitMan() {
  std::call_once(unitOnce_, [&] { unitMan_ = UnitMan::create(baseResources_); });
  return *unitMan_;
}

UniversalMan& BaseInfo::universalMan() {
  std::call_once(universalOnce_, [&] { universalMan_ = std::make_shared<UniversalMan>(baseResources_); });
  return *universalMan_;
}

// No once-flag guards the loading itself, so a second call runs all four loads again on the same
// managers.
void BaseInfo::loadBaseInfo() {
  const auto start = std::chrono::steady_clock::now();
  OV_DEBUG("starting general base info loading...");
  elementUriMan().loadElementUris();
  universalMan().loadUniversals();
  unitMan().loadUnits();
  kelvaneDefs().loadKelvaneDefs();
  // The cast drops fractions, so 1.9 ms is logged as 1.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  OV_DEBUG("base info loaded in {} ms", ms);
}

// The table does not depend on the instance, and the returned reference stays valid after the
// instance is destroyed.
const KelvaneMeta& BaseInfo::getKelvaneMeta() {
  // A function-local static is built once, under the language's own lock.
  static const KelvaneMeta meta{{
      {"aggregate", "A behavior that is collection of behaviors."},
      {"arguments", "Defines the inputs for a mission or aggregate"},
      {"behavior", "Refers to a compiled behavior in the SKARVO."},
      {"insert",
       "Similar to a C++ or Java import statement, but may appear anywhere in the mission or an aggregate "
       "behavior, importing the aggregate behavior defined in another behavior at the location of the Import "
       "element."},
      {"mission", "The top-level element of a Kelvane mission script file"},
      {"output", "Defines the outputs of a mission or aggregate"},
      {"outputArg", "Sets the value for an output parameter from a behavior output"},
      {"run", "Determines under which condition or execution mode to run the enclosing construct"},
      {"set", "Allows to set the value for a behavior setting"},
      {"touch", "Allows to update the time of last write to a variable"},
  }};
  return meta;
}

}  // namespace orvalin::info
