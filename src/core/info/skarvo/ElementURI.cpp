/*
 * Turns the JSON text of the element-URI table into C++ maps, and accepts it only whole. The
 * nested walk goes from directory key to component name to element array and hands each element to
 * one strict decoder, whose refusal ends the walk. Two entry points share that walk: one returns
 * the reason for a failure, the other logs it and gives an empty table.
 */
#include "core/info/skarvo/ElementURI.h"

#include <nlohmann/json.hpp>

#include "core/cutil/Logger.h"
#include "core/info/common/JsonRead.h"

namespace orvalin::info {

size_t ElementURI::hash() const { return pprint::fieldsHash(*this); }

std::optional<ElementURI> decodeElementURI(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  ElementURI e;
  const auto pos = j.find("position");
  if (pos == j.end() || !pos->is_object() || !json::getInt(*pos, "line", e.position.line) ||
      !json::getInt(*pos, "col", e.position.col))
    return std::nullopt;
  // A description that is absent or null is accepted, but one of another JSON type rejects the
  // element.
  if (!json::getString(j, "elementType", e.elementType) || !json::getString(j, "id", e.id) ||
      !json::getString(j, "name", e.name) || !json::getOptString(j, "description", e.description) ||
      !json::getString(j, "unitId", e.unitId))
    return std::nullopt;
  return e;
}

namespace {

std::optional<ElementUriTable> decodeTable(std::string_view text) {
  auto j = json::parse(text);
  if (!j || !j->is_object()) return std::nullopt;
  ElementUriTable table;
  for (const auto& [key, components] : j->items()) {
    if (!components.is_object()) return std::nullopt;
    // Indexing creates the entry, so a directory without components keeps its key.
    ComponentElements& byName = table[key];
    for (const auto& [component, elements] : components.items()) {
      if (!elements.is_array()) return std::nullopt;
      std::vector<ElementURI>& list = byName[component];
      list.reserve(elements.size());
      for (const auto& element : elements) {
        auto e = decodeElementURI(element);
        if (!e) return std::nullopt;
        list.push_back(std::move(*e));
      }
    }
  }
  return table;
}

}  // namespace

DecodedElementUris decodeAllNamespaces(std::string_view text) {
  if (auto table = decodeTable(text)) return {std::move(*table), {}};
  // Only the failure path parses again, to tell broken JSON from JSON of the wrong shape.
  return {std::nullopt,
          json::parse(text) ? "not a table of directories, components and element URIs" : "not JSON"};
}

ElementUriTable parseAllNamespaces(std::string_view text) {
  auto table = decodeTable(text);
  if (!table) {
    OV_ERROR("cannot parse string for all namespaces");
    return {};
  }
  return std::move(*table);
}

}  // namespace orvalin::info
