#pragma once
#include <string>

namespace orvalin::dsl {

/// A mission script found for an insert or a call: the name as asked and the
/// file's trimmed text.
struct MissionScript {
  std::string name;
  std::string contents;
  bool operator==(const MissionScript&) const = default;
};

}  // namespace orvalin::dsl
