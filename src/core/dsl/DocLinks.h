#pragma once
// The "More info" links of the hover texts, into the published mission
// documentation.
#include <string>
#include <string_view>

namespace orvalin::dsl {

/// The address of the mission documentation site.
inline constexpr std::string_view kDocSite = "https://docs.skarvo.example";
/// The site followed by "/internal/skarvo-mission-doc": every link begins with it.
std::string docBase();

namespace DocLinks {

/// base "/behaviors/" id with ":" as "/" (trailing empty pieces dropped) "/".
std::string behavior(std::string_view id);
/// behavior(behaviorId) "#" setting lower-cased.
std::string behaviorSetting(std::string_view behaviorId, std::string_view setting);
/// base "/kelvane/kw/#" kw unchanged.
std::string keyword(std::string_view kw);
/// base "/odefs/Units/#" name lower-cased.
std::string unit(std::string_view name);
/// base "/odefs/Universals/#" name lower-cased.
std::string universal(std::string_view name);

}  // namespace DocLinks

}  // namespace orvalin::dsl
