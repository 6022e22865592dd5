#pragma once
// The vehicle knowledge base of one compile facade: the door to everything the
// vehicle application defines. Each table loads on its first query, from the
// application's source tree or from the packaged snapshot, as the resource
// provider says.
//
// Every manager may be used from several threads: each manager is created
// exactly once (std::call_once), and each table is loaded and swapped in under
// its manager's own lock, so a reader holds either the old or the new complete
// table.
#include <memory>
#include <mutex>

#include "core/info/KelvaneDef.h"
#include "core/session/BaseResources.h"

namespace orvalin::info {

class ElementUriMan;
class UnitMan;
class UniversalMan;
class KelvaneDefs;
class ComponentMan;

class BaseInfo : public std::enable_shared_from_this<BaseInfo> {
  struct Tag {};

 public:
  /// A new knowledge base over `baseResources`; it becomes BaseInfo::current().
  /// Reads nothing.
  static std::shared_ptr<BaseInfo> create(std::shared_ptr<const core::BaseResources> baseResources);
  /// The most recently created knowledge base (null before the first).
  static std::shared_ptr<BaseInfo> current();

  BaseInfo(Tag, std::shared_ptr<const core::BaseResources> baseResources);
  ~BaseInfo();
  BaseInfo(const BaseInfo&) = delete;
  BaseInfo& operator=(const BaseInfo&) = delete;

  const std::shared_ptr<const core::BaseResources>& baseResources() const { return baseResources_; }

  // The managers, each created on its first request (which loads nothing).
  ElementUriMan& elementUriMan();
  UnitMan& unitMan();
  UniversalMan& universalMan();
  KelvaneDefs& kelvaneDefs();
  ComponentMan& componentMan() { return *componentMan_; }

  std::shared_ptr<ElementUriMan> elementUriManPtr();
  std::shared_ptr<KelvaneDefs> kelvaneDefsPtr();

  /// Loads element URIs, universals, units and vehicle definitions again, in
  /// that order (the language server's reload). Component lists already built
  /// stay as they are.
  void loadBaseInfo();

  /// The documentation of ten keywords; one table per process.
  static const KelvaneMeta& getKelvaneMeta();

 private:
  std::shared_ptr<const core::BaseResources> baseResources_;
  std::once_flag elementUriOnce_, unitOnce_, universalOnce_, kelvaneOnce_;
  std::shared_ptr<ElementUriMan> elementUriMan_;
  std::shared_ptr<UnitMan> unitMan_;
  std::shared_ptr<UniversalMan> universalMan_;
  std::shared_ptr<KelvaneDefs> kelvaneDefs_;
  std::shared_ptr<ComponentMan> componentMan_;
};

}  // namespace orvalin::info
