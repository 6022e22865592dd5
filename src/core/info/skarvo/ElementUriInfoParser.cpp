#include "core/info/skarvo/ElementUriInfoParser.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/info/skarvo/HeaderGrammar.h"

namespace orvalin::info {

namespace fs = std::filesystem;

namespace {

// Each include nests a whole parse on the stack; chains deeper than this are
// cut (a cycle through differently spelled paths ends here at the latest).
constexpr size_t kMaxIncludeDepth = 48;

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The directory part of a path text ("a/b/X.h" -> "a/b", "X.h" -> "").
std::string dirOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& rel) {
  return dir.empty() ? rel : dir + "/" + rel;
}

}  // namespace

ElementUriInfoParser::ElementUriInfoParser(std::string sourceDir) : sourceDir_(std::move(sourceDir)) {
  // Includes may climb out of Source, but not out of the application tree
  // that holds it.
  std::error_code ec;
  const fs::path abs = fs::absolute(fs::path(sourceDir_), ec);
  appRoot_ = (ec ? fs::path(sourceDir_) : abs).lexically_normal();
  if (!appRoot_.has_filename()) appRoot_ = appRoot_.parent_path();
  appRoot_ = appRoot_.parent_path();
}

// The real directories walked so far, and the real roots a walked
// directory must lie under.
struct ElementUriInfoParser::Walk {
  std::set<std::pair<dev_t, ino_t>> walked;
  std::vector<fs::path> roots;
};

std::map<std::string, std::vector<HeaderTopLevelPtr>> ElementUriInfoParser::extractAll() {
  std::map<std::string, std::vector<HeaderTopLevelPtr>> result;
  Walk walk;
  std::error_code ec;
  for (const fs::path& p : {appRoot_, fs::path(sourceDir_)}) {
    fs::path real = fs::canonical(p, ec);
    if (!ec) walk.roots.push_back(std::move(real));
  }
  // A header included from several places is read, and reported, for each.
  cutil::LoaderPass pass;
  traverse("", result, walk);
  return result;
}

namespace {

bool isUnder(const fs::path& path, const fs::path& root) {
  const auto rel = path.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

void ElementUriInfoParser::traverse(const std::string& key,
                                    std::map<std::string, std::vector<HeaderTopLevelPtr>>& result,
                                    Walk& walk) {
  const std::string dir = sourceDir_ + "/" + key;
  OV_TRACE("extractAll.traverse.dir={}", dir);

  // Links are followed, but each real directory is walked once: a second way
  // to it (a link cycle, or two links to one directory) is listed with no
  // entries. A link out of the application tree is not followed, or a link
  // to "/" would walk the whole machine.
  bool enter = true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!walk.walked.insert({st.st_dev, st.st_ino}).second) {
      OV_DEBUG("extractAll.traverse: {} is a directory walked already; not entered again", dir);
      enter = false;
    } else if (!key.empty()) {
      std::error_code ec;
      const fs::path real = fs::canonical(fs::path(dir), ec);
      if (!ec && std::none_of(walk.roots.begin(), walk.roots.end(),
                              [&](const fs::path& root) { return isUnder(real, root); })) {
        cutil::printLoaderLine(cutil::red(dir + ": leads out of the vehicle application tree (to " +
                                          real.string() + "); not walked"));
        enter = false;
      }
    }
  }

  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  if (enter) {
    std::error_code listEc;
    fs::directory_iterator it(fs::path(dir), listEc), endIt;
    for (; !listEc && it != endIt; it.increment(listEc)) {
      std::error_code typeEc;
      entries.emplace_back(it->path().filename().string(), it->is_directory(typeEc));
    }
    if (listEc)
      cutil::printLoaderLine(
          cutil::red(dir + ": cannot be listed (" + listEc.message() + "); its headers are left out"));
  }

  std::vector<HeaderTopLevelPtr> seq;
  for (const auto& [name, isDir] : entries) {
    if (!endsWith(name, "IF.h")) continue;
    if (std::optional<HeaderTopLevelPtr> r = extract(key + name, std::nullopt); r && *r) seq.push_back(*r);
  }
  result[key] = std::move(seq);

  for (const auto& [name, isDir] : entries)
    if (isDir) traverse(key + name + "/", result, walk);
}

bool ElementUriInfoParser::insideApplication(const std::string& file) const {
  std::error_code ec;
  const fs::path abs = fs::absolute(fs::path(file), ec).lexically_normal();
  if (ec) return false;
  const auto rel = abs.lexically_relative(appRoot_);
  return !rel.empty() && *rel.begin() != "..";
}

std::optional<std::string> ElementUriInfoParser::read(const std::string& file) {
  // Outside the tree counts as not there, so that the include's other
  // location is still tried.
  if (!insideApplication(file))
    throw cutil::FileError(cutil::FileError::Kind::CannotOpen,
                           file + ": lies outside the vehicle application tree; not read");
  // A pipe or device named like a header is refused by loadFile before it
  // could block the scan or never end.
  try {
    return cutil::loadFile(file);
  } catch (const cutil::FileError& e) {
    if (e.kind() == cutil::FileError::Kind::CannotOpen) throw;
    cutil::printLoaderLine(cutil::red(e.what()));
    return std::nullopt;
  }
}

std::optional<HeaderTopLevelPtr> ElementUriInfoParser::extract(
    const std::string& path, const std::optional<std::string>& includingFile) {
  if (std::find(headersInProgress_.begin(), headersInProgress_.end(), path) != headersInProgress_.end())
    return std::nullopt;
  if (headersInProgress_.size() >= kMaxIncludeDepth) {
    cutil::printLoaderLine(cutil::red(path + ": includes nested deeper than " +
                                      std::to_string(kMaxIncludeDepth) + " levels; not read"));
    return std::nullopt;
  }
  headersInProgress_.insert(headersInProgress_.begin(), path);
  struct PopFront {
    std::vector<std::string>& v;
    ~PopFront() { v.erase(v.begin()); }
  } popFront{headersInProgress_};

  // Path texts are joined to the directory as written: an absolute-looking
  // include stays below the directory.
  std::string file = sourceDir_ + "/" + path;
  std::optional<std::string> text;
  try {
    text = read(file);
  } catch (const cutil::FileError& first) {
    if (!includingFile) {
      cutil::printLoaderLine(cutil::red(first.what()));
      return std::nullopt;
    }
    file = join(dirOf(*includingFile), path);
    try {
      text = read(file);
    } catch (const cutil::FileError& second) {
      cutil::printLoaderLine(cutil::red(second.what()));
      return std::nullopt;
    }
  }
  if (!text) return std::nullopt;

  // The guard above compares path texts; a file that includes itself under
  // ever new spellings ("a/../X.h", "./X.h", ...) would otherwise be parsed
  // once for every order of the spellings. One more parse of a header in
  // progress is allowed (the guard's own rule), no third.
  struct stat st {};
  std::optional<std::pair<dev_t, ino_t>> id;
  if (::stat(file.c_str(), &st) == 0) id = std::make_pair(st.st_dev, st.st_ino);
  if (id && std::count(filesInProgress_.begin(), filesInProgress_.end(), *id) >= 2) return std::nullopt;
  if (id) filesInProgress_.push_back(*id);
  struct PopId {
    std::vector<std::pair<dev_t, ino_t>>& v;
    bool pushed;
    ~PopId() {
      if (pushed) v.pop_back();
    }
  } popId{filesInProgress_, id.has_value()};

  HeaderParser parser(std::move(*text), file, this);
  peg::Result<HeaderTopLevelPtr> r = parser.parse();
  if (r) return r.value();

  const peg::Failure& f = r.failure();
  const peg::TracedFailure traced = f.trace();
  const std::string t = traced.toString();
  const std::string m = traced.failure.stackMsg();
  cutil::printLoaderLine(cutil::red("\n" + path + ": " + f.toString()) + "\n" +
                         cutil::red("\n" + t + ": " + t) + "\n" + cutil::red("\n" + m + ": " + m));
  failedHeaders_.push_back(path);
  return std::nullopt;
}

}  // namespace orvalin::info
