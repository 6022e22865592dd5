#pragma once
// The header scanner's driver: walks a vehicle application's Source directory
// and parses every component interface header (file name ending in "IF.h").
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/info/skarvo/HeaderTopLevel.h"

namespace orvalin::info {

class ElementUriInfoParser {
 public:
  /// False while this build carries the stand-in that scans nothing; tests
  /// that compare a scanned tree with the packaged snapshot wait for it.
  static constexpr bool kImplemented = false;

  /// `sourceDir` is the application's Source directory. One scan at a time.
  explicit ElementUriInfoParser(std::string sourceDir);

  /// Directory key ("" for sourceDir, then "a/", "a/b/") to the results of
  /// the headers directly in that directory; every visited directory has a key.
  std::map<std::string, std::vector<HeaderTopLevelPtr>> extractAll();

  /// Reads and parses one header, `path` relative to sourceDir (or, when it
  /// is not there and `includingFile` is given, to the including header's
  /// directory). None when it is already in progress, unreadable or does not
  /// parse (reported in red on standard output).
  std::optional<HeaderTopLevelPtr> extract(const std::string& path,
                                           const std::optional<std::string>& includingFile);

 private:
  std::string sourceDir_;
  std::vector<std::string> headersInProgress_;
  std::vector<std::string> failedHeaders_;
};

}  // namespace orvalin::info
