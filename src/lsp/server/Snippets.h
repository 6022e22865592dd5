#pragma once
// The keyword snippet table of completion: one item per keyword template,
// the universal-variable choice, and the map from an expected literal to its
// snippet. Built once per process; the behavior and universal choices are
// those of the knowledge base at that moment, so a later reload leaves them.
#include <map>
#include <string>
#include <vector>

#include "lsp/Endpoint.h"

namespace orvalin::lsp {

struct Snippets {
  /// The seventeen items in table order; the last is `universal`.
  std::vector<Json> items;
  Json universal;
  /// Expected literal to snippet: every keyword with a template, and both
  /// description delimiters to the description snippet.
  std::map<std::string, Json, std::less<>> byKeyword;

  /// The table over the knowledge base's behavior identifiers and universal
  /// names, both in their own order.
  static Snippets build(const std::vector<std::string>& behaviorIds,
                        const std::vector<std::string>& universalNames);

  /// A Snippet item documented by the keyword page of `label`.
  static Json snippet(const std::string& label, const std::string& detail, const std::string& insertText);

  /// The item of `key`, or null.
  const Json* find(std::string_view key) const;
};

}  // namespace orvalin::lsp
