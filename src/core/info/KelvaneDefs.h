#pragma once
// The vehicle definitions of one knowledge base: every behavior, sensor and
// component element the modules declare, by qualified identifier, and the
// settings of every behavior. Read from the module schemas of a source tree
// (a module without schema falls back to its packaged file) or from the
// packaged module list and files.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/info/KelvaneDef.h"
#include "core/info/skarvo/module/ModuleObject.h"
#include "core/session/BaseResources.h"

namespace orvalin::info {

class KelvaneDefs {
  struct Tag {};

 public:
  /// Behavior id (module ":" name) to the behavior's settings, in definition order.
  using BehaviorMap = std::map<std::string, std::vector<SymbolAndUnitInfo>>;

  /// A new, empty manager; it becomes KelvaneDefs::current().
  static std::shared_ptr<KelvaneDefs> create(std::shared_ptr<const core::BaseResources> baseResources);
  /// The most recently created manager (null before the first).
  static std::shared_ptr<KelvaneDefs> current();
  KelvaneDefs(Tag, std::shared_ptr<const core::BaseResources> baseResources);

  std::optional<KelvaneDef> getKelvaneDef(const QID& qid);
  /// Every definition in load order, duplicates kept.
  std::vector<KelvaneDef> getAllKelvaneDefs();
  BehaviorMap getBehaviors();
  std::vector<std::string> getBehaviorIds();
  /// A new record of the behavior, reading the element URIs of BaseInfo::current().
  std::optional<ResolvedBehavior> getResolvedBehavior(const std::string& id);
  /// The printed QID of every sensor definition, in load order.
  std::vector<std::string> getSensorIds();

  /// Loads when nothing is loaded yet (an empty result loads again next time).
  void prepareKelvaneDefsIfNotAlready();
  /// Loads unconditionally.
  void loadKelvaneDefs();

  /// The modules of a working copy: for every directory <x>Module of
  /// <dir>/Source, the name X of its first regular file XModule.h; sorted.
  static std::vector<std::string> getModuleNames(const std::string& dir);
  /// The declarations of <dir>/Modules/<module>.xsd and its path; none when
  /// there is no such file. `error` tells why a schema could not be read.
  struct ModuleObjects {
    std::vector<ModuleObject> objects;
    std::string path;
    std::optional<std::string> error;
  };
  static std::optional<ModuleObjects> getModuleObjects(const std::string& dir, const std::string& module);
  static std::vector<KelvaneDef> fromModuleObjects(const std::string& module,
                                                   const std::vector<ModuleObject>& objects);

 private:
  struct Tables {
    std::vector<KelvaneDef> defs;
    std::unordered_map<QID, KelvaneDef> byQid;
    BehaviorMap behaviours;
  };
  std::shared_ptr<const Tables> tables();
  std::shared_ptr<const Tables> doLoad();
  std::vector<KelvaneDef> getKelvaneDefs();
  std::vector<KelvaneDef> getKelvaneDefsFromXsd(const std::string& dir, const std::string& module);
  static std::vector<KelvaneDef> getKelvaneDefsFromJson(const std::string& module);

  std::shared_ptr<const core::BaseResources> baseResources_;
  std::mutex mutex_;
  std::shared_ptr<const Tables> tables_;
};

}  // namespace orvalin::info
