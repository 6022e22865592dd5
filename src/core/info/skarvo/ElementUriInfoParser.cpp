// Stand-in until the header scanner is built: scans nothing.
#include "core/info/skarvo/ElementUriInfoParser.h"

#include "core/cutil/Logger.h"

namespace orvalin::info {

ElementUriInfoParser::ElementUriInfoParser(std::string sourceDir) : sourceDir_(std::move(sourceDir)) {}

std::map<std::string, std::vector<HeaderTopLevelPtr>> ElementUriInfoParser::extractAll() {
  OV_WARN("the header scanner is not available in this build: no element URIs read from {}", sourceDir_);
  return {};
}

std::optional<HeaderTopLevelPtr> ElementUriInfoParser::extract(const std::string&,
                                                                const std::optional<std::string>&) {
  return std::nullopt;
}

}  // namespace orvalin::info
