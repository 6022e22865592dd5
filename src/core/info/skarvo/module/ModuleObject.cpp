/*
 * Reads module declarations into `ModuleObject` values from two forms, a JSON list and an XML
 * schema. The JSON reader turns any decoding failure into a printed line and an empty list, while
 * the schema reader prints nothing and hands its parse error back in `Result`. Schema reading
 * parses the whole text into a tree, then walks the root's children and gathers documentation text
 * for each declaration it keeps.
 */
#include "core/info/skarvo/module/ModuleObject.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/cutil/Console.h"
#include "core/cutil/Text.h"
#include "core/info/common/JsonRead.h"

namespace orvalin::info {

namespace ModuleJsonParser {

std::vector<ModuleObject> parseJsonString(std::string_view text) {
  auto decoded = json::decodeList<ModuleObject>(text, [](const nlohmann::json& j) {
    ModuleObject o;
    // The three names are required and the description is optional; an empty optional tells
    // `decodeList` that this entry does not decode.
    if (!json::getString(j, "substitutionGroup", o.substitutionGroup) ||
        !json::getString(j, "type", o.type) || !json::getString(j, "name", o.name) ||
        !json::getOptString(j, "description", o.description))
      return std::optional<ModuleObject>();
    return std::optional<ModuleObject>(std::move(o));
  });
  if (!decoded) {
    cutil::printLoaderLine(cutil::red("cannot parse string for `List[ModuleObject]`"));
    return {};
  }
  return std::move(*decoded);
}

}  // namespace ModuleJsonParser

namespace ModuleXsdParser {
namespace {

// Drops the namespace prefix, so "xs:element" and "element" both give "element". The result is a
// view into `qname` and lives no longer than it.
std::string_view localName(std::string_view qname) {
  const auto colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// All character data below `node`, in document order. pugixml walks the tree
// without recursion, so deeply nested markup cannot exhaust the stack.
struct TextCollector : pugi::xml_tree_walker {
  std::string text;
  bool for_each(pugi::xml_node& n) override {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    // Returning false would stop the walk at this node and lose the text after it.
    return true;
  }
};

}  // namespace

Result parseModule(std::string_view /*moduleName*/, std::string_view text) {
  Result result;
  pugi::xml_document doc;
  // Entities are resolved, no DTD is fetched (pugixml never reads external files).
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    result.error = std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
    return result;
  }
  const pugi::xml_node root = doc.document_element();
  for (const pugi::xml_node& decl : root.children()) {
    if (decl.type() != pugi::node_element || localName(decl.name()) != "element") continue;
    ModuleObject o;
    // pugixml gives "" for a missing attribute, so a declaration without a type or group is still
    // listed, with empty fields.
    o.name = decl.attribute("name").value();
    o.type = decl.attribute("type").value();
    o.substitutionGroup = decl.attribute("substitutionGroup").value();
    std::string doc;
    for (const pugi::xml_node& ann : decl.children()) {
      if (ann.type() != pugi::node_element || localName(ann.name()) != "annotation") continue;
      for (const pugi::xml_node& d : ann.children())
        if (d.type() == pugi::node_element && localName(d.name()) == "documentation") {
          TextCollector collector;
          // `traverse` is not const, so it needs a non-const handle; copying one does not copy the
          // subtree.
          pugi::xml_node node = d;
          node.traverse(collector);
          // Several documentation elements are joined without a separator: "ab" and "cd" give
          // "abcd".
          doc += collector.text;
        }
    }
    std::string trimmed = cutil::controlTrim(doc);
    // Documentation that trims to nothing counts as no description, not as an empty one.
    if (!trimmed.empty()) o.description = std::move(trimmed);
    result.objects.push_back(std::move(o));
  }
  return result;
}

}  // namespace ModuleXsdParser

}  // namespace orvalin::info
