#pragma once
// One element of a component (configuration, data, output, blob, universal or
// setting element) as its interface header declares it, the element-URI
// table that groups them, and the decoder of the packaged table
// json/_elementUris.json.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/parsing/ast/Units.h"  // the pretty-printer's view of Position
#include "core/pprint/Describe.h"
#include "core/source/Position.h"

namespace orvalin::info {

struct ElementURI {
  core::Position position;  ///< of the declared identifier, in the header that declares it
  std::string elementType;  ///< "ConfigURI", "DataURI", "OutputURI", "SettingURI", ...
  std::string id;           ///< the declared C++ identifier
  std::string name;         ///< the name missions write after "<Component>."
  std::optional<std::string> description;
  std::string unitId;  ///< e.g. "METER"; "string" for string settings

  bool operator==(const ElementURI&) const = default;
  size_t hash() const;

  ORVALIN_FIELDS(ElementURI, position, elementType, id, name, description, unitId)
};

/// Component name to the component's elements in declaration order.
using ComponentElements = std::map<std::string, std::vector<ElementURI>>;
/// Directory key ("" for Source itself, "helmModule/", "navModule/filters/")
/// to the components declared by the headers of that directory.
using ElementUriTable = std::map<std::string, ComponentElements>;

/// Decodes one element object (members found by name, others ignored); none
/// when a required member is missing or of the wrong JSON type.
std::optional<ElementURI> decodeElementURI(const nlohmann::json& j);

/// The packaged table. All or nothing: a text that does not decode logs
/// "cannot parse string for all namespaces" at error level and gives the
/// empty table.
ElementUriTable parseAllNamespaces(std::string_view text);
/// The table, or why there is none: "not JSON" or "not a table of
/// directories, components and element URIs".
struct DecodedElementUris {
  std::optional<ElementUriTable> table;
  std::string why;
};
DecodedElementUris decodeAllNamespaces(std::string_view text);

}  // namespace orvalin::info

template <> struct std::hash<orvalin::info::ElementURI> {
  size_t operator()(const orvalin::info::ElementURI& e) const { return e.hash(); }
};
