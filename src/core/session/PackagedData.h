#pragma once
// The packaged vehicle definitions (skarvoapp/json), embedded at build time.
#include <string_view>
#include <vector>

namespace orvalin::core {

struct PackagedFile {
  std::string_view name;  // relative to "skarvoapp", e.g. "json/Units.json"
  std::string_view data;
};

/// Every file of skarvoapp/json, sorted by name.
const std::vector<PackagedFile>& packagedFiles();

}  // namespace orvalin::core
