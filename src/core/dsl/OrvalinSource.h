#pragma once
// The record of one mission source wherever the system handles one: the text
// that is parsed and the name under which messages show it.
//
// Name resolution adds to it the optional root-and-source URI pair and the
// annotations that the check attaches (neither is part of equality).
#include <memory>
#include <string>

namespace orvalin::dsl {

class OrvalinSource {
 public:
  OrvalinSource(std::string text, std::string filename)
      : text(std::move(text)), filename(std::move(filename)) {}

  /// The source text, used by the compile and for every position exactly as stored.
  const std::string text;
  /// The name that diagnostics show.
  const std::string filename;

  bool operator==(const OrvalinSource& o) const {
    return text == o.text && filename == o.filename;
  }
};

/// Sources are shared: the check attaches annotations to the very record that
/// a compile result keeps.
using OrvalinSourcePtr = std::shared_ptr<dsl::OrvalinSource>;

inline OrvalinSourcePtr makeSource(std::string text, std::string filename) {
  return std::make_shared<OrvalinSource>(std::move(text), std::move(filename));
}

}  // namespace orvalin::dsl
