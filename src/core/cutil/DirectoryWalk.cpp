/*
 * Walks a directory tree depth first and hands accepted regular files with the wanted suffix to a
 * callback, as paths relative to the base. A directory is listed and sorted before its entries are
 * visited, subdirectories ahead of files, so the order follows the names and not the file system.
 * Links are followed, with device and inode pairs cutting loops, and the optional stop hook is
 * polled throughout.
 */
#include "core/cutil/DirectoryWalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/cutil/Text.h"

namespace orvalin::cutil {

namespace {

/// UTF-16 code units of a name, for ordinal ordering.
std::u16string utf16Key(std::string_view s) {
  std::u16string out;
  size_t p = 0;
  while (p < s.size()) {
    auto lead = static_cast<unsigned char>(s[p]);
    size_t len = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 1;
    // A truncated or invalid sequence yields its lead byte as one unit and advances one byte, so
    // the loop still moves on.
    if (len == 1 || p + len > s.size() || !isValidUtf8(s.substr(p, len))) {
      out += static_cast<char16_t>(lead);
      ++p;
      continue;
    }
    // The shift leaves the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for
    // 4.
    char32_t c = lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[p + k]) & 0x3F);
    if (c >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    p += len;
  }
  return out;
}

struct DirWalker {
  std::string_view suffix;
  const std::function<bool(const std::string&)>& accept;
  const std::function<void(const std::string&)>& callback;
  const WalkBounds& bounds;
  std::vector<std::pair<dev_t, ino_t>> onPath;
  // Filled only with eachDirectoryOnce; unlike onPath, its entries stay after a directory is left.
  std::set<std::pair<dev_t, ino_t>> entered;
  bool stopped = false;

  bool stopNow() {
    // The result is latched: once the hook has said stop, it is not asked again.
    if (!stopped && bounds.stop && bounds.stop()) stopped = true;
    return stopped;
  }

  // Ends without a bound of its own: a link back to a directory on the path
  // is not entered again, and the system names no path past its own limit,
  // so the recursion stays a few thousand levels deep at most.
  void visit(const std::string& baseDir, const std::string& rel) {
    // `rel` is empty or ends in a slash, so names can be appended directly: "a" and "b/" give
    // "a/b/".
    std::string dirPath = baseDir + "/" + rel;
    struct stat dst {};
    if (stopNow() || ::stat(dirPath.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return;
    auto id = std::make_pair(dst.st_dev, dst.st_ino);
    if (std::find(onPath.begin(), onPath.end(), id) != onPath.end()) return;
    if (bounds.eachDirectoryOnce && !entered.insert(id).second) return;
    DIR* d = ::opendir(dirPath.c_str());
    if (!d) return;
    // Names are collected and the directory closed before descending, so nesting does not pile up
    // open descriptors.
    std::vector<std::string> dirs, files;
    while (dirent* e = ::readdir(d)) {
      if (stopNow()) break;
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat est {};
      if (::stat((dirPath + name).c_str(), &est) != 0) continue;  // broken link
      if (S_ISDIR(est.st_mode)) dirs.push_back(name);
      else if (S_ISREG(est.st_mode)) files.push_back(name);
    }
    ::closedir(d);
    // The listing may be incomplete after a stop, so nothing from it is reported.
    if (stopped) return;
    auto byCodeUnits = [](const std::string& a, const std::string& b) { return utf16Key(a) < utf16Key(b); };
    std::sort(dirs.begin(), dirs.end(), byCodeUnits);
    std::sort(files.begin(), files.end(), byCodeUnits);
    onPath.push_back(id);
    for (auto& name : dirs) {
      if (stopNow()) break;
      // Refusing a directory prunes its whole subtree; `accept` sees the path without the trailing
      // slash.
      if (accept(rel + name)) visit(baseDir, rel + name + "/");
    }
    onPath.pop_back();
    for (auto& name : files) {
      if (stopNow()) return;
      bool suffixOk = name.size() >= suffix.size() &&
                      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
      // The suffix is tested first, so `accept` is not asked about files with other endings.
      if (suffixOk && accept(rel + name)) callback(rel + name);
    }
  }
};

}  // namespace

void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<bool(const std::string&)>& accept,
                       const std::function<void(const std::string&)>& callback, const WalkBounds& bounds) {
  DirWalker w{suffix, accept, callback, bounds, {}, {}};
  // The base itself is not put to `accept`; if it is missing or no directory, the walk ends
  // without a callback.
  w.visit(baseDir, "");
}

void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<void(const std::string&)>& callback) {
  std::function<bool(const std::string&)> all = [](const std::string&) { return true; };
  traverseDirectory(baseDir, suffix, all, callback);
}

}  // namespace orvalin::cutil
