// Rewrites the packaged element-URI table and unit table (skarvoapp/json)
// from a vehicle application tree, by running the same scanners the tool uses
// over a --skarvo tree:
//
//   orvalin_regen_snapshot testdata/skarvo-app skarvoapp/json
//
// Writes <out>/_elementUris.json and <out>/Units.json (two-space indentation,
// members in the order the readers document). Scanner reports go to standard
// output; any report makes the run fail and leaves both files untouched.
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/cutil/AtomicFileWriter.h"
#include "core/cutil/Files.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/units/UnitsCppParser.h"

namespace {

using Json = nlohmann::ordered_json;

Json positionJson(const orvalin::core::Position& p) { return Json{{"line", p.line}, {"col", p.col}}; }

Json elementsJson(const orvalin::info::ElementUriTable& table) {
  Json top = Json::object();
  for (const auto& [key, components] : table) {
    Json dir = Json::object();
    for (const auto& [component, elements] : components) {
      Json list = Json::array();
      for (const auto& e : elements) {
        Json j = Json::object();
        j["name"] = e.name;
        if (e.description) j["description"] = *e.description;
        j["id"] = e.id;
        j["unitId"] = e.unitId;
        j["position"] = positionJson(e.position);
        j["elementType"] = e.elementType;
        list.push_back(std::move(j));
      }
      dir[component] = std::move(list);
    }
    top[key] = std::move(dir);
  }
  return top;
}

Json unitsJson(const std::vector<orvalin::units::UnitInfo>& units) {
  Json list = Json::array();
  for (const auto& u : units) {
    Json j = Json::object();
    j["name"] = u.name;
    if (u.baseUnit) j["baseUnit"] = *u.baseUnit;
    if (u.abbreviation) j["abbreviation"] = *u.abbreviation;
    if (u.position) j["position"] = positionJson(*u.position);
    list.push_back(std::move(j));
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <skarvo-app dir> <json output dir>\n";
    return 2;
  }
  const std::string app = argv[1];
  const std::string out = argv[2];
  try {
    // Capture the scanners' console reports: a tree that does not scan
    // cleanly must not become the snapshot.
    std::ostringstream reports;
    auto* const old = std::cout.rdbuf(reports.rdbuf());
    const auto table = orvalin::info::ElementUriMan::allNamespacesByParsingHeaders(app + "/Source");
    const auto units =
        orvalin::info::UnitsCppParser(orvalin::cutil::loadFile(app + "/Source/units/Units.cpp")).parseUnits();
    std::cout.rdbuf(old);
    if (!reports.str().empty() || !units) {
      std::cout << reports.str();
      std::cerr << "the tree does not scan cleanly; nothing written\n";
      return 1;
    }
    orvalin::cutil::stringToFile(elementsJson(table).dump(2) + "\n", out + "/_elementUris.json");
    orvalin::cutil::stringToFile(unitsJson(*units).dump(2) + "\n", out + "/Units.json");
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
  std::cout << "wrote " << out << "/_elementUris.json and " << out << "/Units.json\n";
  return 0;
}
