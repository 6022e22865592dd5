#pragma once
// Components of the vehicle application (module and component name), and the
// knowledge base's lists of its behavior and sensor components with their
// element URIs.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/info/KelvaneDef.h"
#include "core/info/skarvo/ElementURI.h"
#include "core/pprint/Describe.h"

namespace orvalin::info {

class BaseInfo;

/// A component id: module name and component name, each made only of Unicode
/// letters, decimal digits and "_" (possibly empty). Printed "Module:Name".
class CID {
 public:
  /// Throws std::invalid_argument("requirement failed: moduleName=`...`") (or
  /// componentName=) when a part breaks the character rule.
  CID(std::string moduleName, std::string componentName);

  /// The text splits into exactly two valid parts at ":" (trailing ":" ignored).
  static bool ok(std::string_view text);
  /// The CID of a text of two parts; throws std::invalid_argument otherwise.
  static CID fromString(std::string_view text);

  std::string toString() const { return moduleName + ":" + componentName; }
  bool operator==(const CID&) const = default;

  // Validated at construction; treat as read-only.
  std::string moduleName;
  std::string componentName;

  ORVALIN_FIELDS(CID, moduleName, componentName)
};

struct ComponentDef {
  CID cid;
  std::vector<ElementURI> elementURIs;
  bool operator==(const ComponentDef&) const = default;
  ORVALIN_FIELDS(ComponentDef, cid, elementURIs)
};

/// The behavior and sensor components of one knowledge base, each list built
/// on its first query (sorted by id) and then kept, also across reloads.
class ComponentMan {
 public:
  explicit ComponentMan(std::weak_ptr<BaseInfo> baseInfo);
  /// The most recently created component manager (null before the first).
  static std::shared_ptr<ComponentMan> current();
  static void publish(std::shared_ptr<ComponentMan> man);

  std::vector<CID> getBehaviorDefIds();
  std::optional<ComponentDef> getBehaviorDef(const CID& cid);
  std::vector<CID> getSensorDefIds();
  std::optional<ComponentDef> getSensorDef(const CID& cid);

  /// The elements of one component from the element-URI table.
  std::vector<ElementURI> getElementURIs(const CID& cid);
  std::optional<ElementURI> getElementURI(const QID& qid);

  void setBehaviorDefs();
  void setSensorDefs();

 private:
  using Defs = std::vector<ComponentDef>;
  std::shared_ptr<const Defs> buildDefs(std::vector<std::string> ids, std::string_view what);
  std::shared_ptr<const Defs> behaviorDefs();
  std::shared_ptr<const Defs> sensorDefs();

  std::weak_ptr<BaseInfo> baseInfo_;
  std::mutex mutex_;
  std::shared_ptr<const Defs> behaviorDefs_;
  std::shared_ptr<const Defs> sensorDefs_;
};

}  // namespace orvalin::info
