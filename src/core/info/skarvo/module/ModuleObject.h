#pragma once
// One declaration of a vehicle-application module (a behavior, a sensor or an
// element of a component), read from a module schema Modules/<Name>.xsd or
// from the packaged json/module<Name>.json, and the readers of both forms.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pprint/Describe.h"

namespace orvalin::info {

struct ModuleObject {
  std::string substitutionGroup;  ///< e.g. "Kelvane:Behavior"
  std::string type;               ///< e.g. "Kelvane:BehaviorType", "Kelvane:SettingUriType"
  std::string name;               ///< component, or component "." element
  std::optional<std::string> description;

  bool operator==(const ModuleObject&) const = default;
};
ORVALIN_DESCRIBE(ModuleObject, substitutionGroup, type, name, description)

namespace ModuleJsonParser {
/// The declarations of one packaged module file, in array order. All or
/// nothing: a text that does not decode prints
/// "cannot parse string for `List[ModuleObject]`" in red and gives none.
std::vector<ModuleObject> parseJsonString(std::string_view text);
}  // namespace ModuleJsonParser

namespace ModuleXsdParser {
/// The outcome of reading a schema: its declarations, or why it could not be
/// read (a text that is not well-formed XML).
struct Result {
  std::vector<ModuleObject> objects;
  std::optional<std::string> error;
};
/// The root's direct child declarations ("element", any prefix) in document
/// order; nested declarations are not read.
Result parseModule(std::string_view moduleName, std::string_view text);
}  // namespace ModuleXsdParser

}  // namespace orvalin::info
