#pragma once
// The header scanner's driver: walks a vehicle application's Source directory
// and parses every component interface header (file name ending in "IF.h").
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/info/skarvo/HeaderTopLevel.h"

namespace orvalin::info {

class ElementUriInfoParser {
 public:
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
  struct Walk;
  void traverse(const std::string& key, std::map<std::string, std::vector<HeaderTopLevelPtr>>& result,
                Walk& walk);
  /// The file's text; none after a printed error. A file that cannot be
  /// opened, or lies outside the application tree, is thrown as
  /// cutil::FileError (CannotOpen) for the caller's second try.
  std::optional<std::string> read(const std::string& file);
  bool insideApplication(const std::string& file) const;

  std::string sourceDir_;
  std::filesystem::path appRoot_;  ///< the directory that holds sourceDir
  std::vector<std::string> headersInProgress_;
  /// The files (device, inode) of headersInProgress_: one file named by many
  /// path texts is parsed at most twice on one include chain.
  std::vector<std::pair<dev_t, ino_t>> filesInProgress_;
  std::vector<std::string> failedHeaders_;
};

}  // namespace orvalin::info
