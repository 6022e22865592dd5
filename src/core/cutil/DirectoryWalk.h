#pragma once
// A sorted walk over a directory tree.
#include <functional>
#include <string>
#include <string_view>

namespace orvalin::cutil {

/// What bounds a directory walk beyond the links it does not follow round.
struct WalkBounds {
  /// Enter each directory once in the whole walk (known by device and inode),
  /// under the first name that reaches it, instead of once on the current
  /// path: a tree of links then costs no more than the directories it holds,
  /// and a walk of the whole file system ends.
  bool eachDirectoryOnce = false;
  /// Asked before each entry is looked at; once it answers true the walk
  /// ends where it stands, having reported what it found so far.
  std::function<bool()> stop;
};

/// Calls `callback` with the path relative to `baseDir` (e.g. "sub/b.orvalin")
/// of every regular file below `baseDir` whose name ends with `suffix` and that
/// `accept` allows. `accept` gets the relative path of each directory and file
/// entry ("sub", "sub/b.orvalin"). Subdirectories come first, each walked
/// completely, then the directory's files; names in code-unit order. Links
/// are followed, but a directory already on the current path is not entered
/// again (nor, with `bounds.eachDirectoryOnce`, one entered before). A base
/// that is not a readable directory yields nothing.
void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<bool(const std::string&)>& accept,
                       const std::function<void(const std::string&)>& callback,
                       const WalkBounds& bounds = {});
void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<void(const std::string&)>& callback);

}  // namespace orvalin::cutil
