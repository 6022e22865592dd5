/*
 * Builds documentation links by plain string joining: the link functions extend docBase() with a
 * page path, and those that point at an entry within a page add a "#" anchor.
 */
#include "core/dsl/DocLinks.h"

#include <vector>

#include "core/info/skarvo/ElementUriMan.h"

namespace orvalin::dsl {

std::string docBase() { return std::string(kDocSite) + "/internal/skarvo-mission-doc"; }

namespace DocLinks {

std::string behavior(std::string_view id) {
  // Split at every ":", drop empty pieces at the end, join with "/".
  std::vector<std::string_view> pieces;
  size_t from = 0;
  while (true) {
    const size_t c = id.find(':', from);
    pieces.push_back(id.substr(from, c == std::string_view::npos ? std::string_view::npos : c - from));
    // The last piece has no colon after it, so it is pushed before the loop ends; an empty id
    // still yields one empty piece.
    if (c == std::string_view::npos) break;
    from = c + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  // "a:b::" splits into "a", "b", "", "" and ends the link as "a/b/". Empty pieces in the middle
  // stay, so "a::b" gives "a//b/".
  std::string out = docBase() + "/behaviors/";
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += '/';
    out += pieces[i];
  }
  return out + "/";
}

std::string behaviorSetting(std::string_view behaviorId, std::string_view setting) {
  return behavior(behaviorId) + "#" + info::lowerCaseKey(setting);
}

std::string keyword(std::string_view kw) { return docBase() + "/kelvane/kw/#" + std::string(kw); }

std::string unit(std::string_view name) { return docBase() + "/odefs/Units/#" + info::lowerCaseKey(name); }

std::string universal(std::string_view name) {
  return docBase() + "/odefs/Universals/#" + info::lowerCaseKey(name);
}

}  // namespace DocLinks

}  // namespace orvalin::dsl
