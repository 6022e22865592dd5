#include "core/info/skarvo/ElementUriInfoParser.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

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

std::map<std::string, std::vector<HeaderTopLevelPtr>> ElementUriInfoParser::extractAll() {
  std::map<std::string, std::vector<HeaderTopLevelPtr>> result;
  std::vector<fs::path> onPath;
  traverse("", result, onPath);
  return result;
}

void ElementUriInfoParser::traverse(const std::string& key,
                                    std::map<std::string, std::vector<HeaderTopLevelPtr>>& result,
                                    std::vector<fs::path>& onPath) {
  const std::string dir = sourceDir_ + "/" + key;
  OV_TRACE("extractAll.traverse.dir={}", dir);

  // A directory reached again through a link on the current path (a link
  // cycle) is listed with no entries and not walked again.
  std::error_code canonicalEc;
  const fs::path canonical = fs::canonical(fs::path(dir), canonicalEc);
  const bool cycle =
      !canonicalEc && std::find(onPath.begin(), onPath.end(), canonical) != onPath.end();

  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  if (!cycle) {
    std::error_code listEc;
    fs::directory_iterator it(fs::path(dir), listEc), endIt;
    for (; !listEc && it != endIt; it.increment(listEc)) {
      std::error_code typeEc;
      entries.emplace_back(it->path().filename().string(), it->is_directory(typeEc));
    }
  } else {
    OV_DEBUG("extractAll.traverse: {} leads back to a directory being walked; not entered again", dir);
  }

  std::vector<HeaderTopLevelPtr> seq;
  for (const auto& [name, isDir] : entries) {
    if (!endsWith(name, "IF.h")) continue;
    if (std::optional<HeaderTopLevelPtr> r = extract(key + name, std::nullopt); r && *r) seq.push_back(*r);
  }
  result[key] = std::move(seq);

  if (!canonicalEc) onPath.push_back(canonical);
  for (const auto& [name, isDir] : entries)
    if (isDir) traverse(key + name + "/", result, onPath);
  if (!canonicalEc) onPath.pop_back();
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
  // A pipe or device named like a header would block the scan or never end.
  std::error_code ec;
  const fs::file_status st = fs::status(fs::path(file), ec);
  if (!ec && fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st)) {
    cutil::printlnRed(file + ": not a regular file; not read");
    return std::nullopt;
  }
  try {
    return cutil::loadFile(file);
  } catch (const cutil::FileError& e) {
    if (e.kind() == cutil::FileError::Kind::CannotOpen) throw;
    cutil::printlnRed(e.what());
    return std::nullopt;
  }
}

std::optional<HeaderTopLevelPtr> ElementUriInfoParser::extract(const std::string& path,
                                                                const std::optional<std::string>& includingFile) {
  if (std::find(headersInProgress_.begin(), headersInProgress_.end(), path) != headersInProgress_.end())
    return std::nullopt;
  if (headersInProgress_.size() >= kMaxIncludeDepth) {
    cutil::printlnRed(path + ": includes nested deeper than " + std::to_string(kMaxIncludeDepth) +
                      " levels; not read");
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
      cutil::printlnRed(first.what());
      return std::nullopt;
    }
    file = join(dirOf(*includingFile), path);
    try {
      text = read(file);
    } catch (const cutil::FileError& second) {
      cutil::printlnRed(second.what());
      return std::nullopt;
    }
  }
  if (!text) return std::nullopt;

  HeaderParser parser(std::move(*text), file, this);
  peg::Result<HeaderTopLevelPtr> r = parser.parse();
  if (r) return r.value();

  const peg::Failure& f = r.failure();
  cutil::printlnRed("\n" + path + ": " + f.toString());
  const peg::TracedFailure traced = f.trace();
  const std::string t = traced.toString();
  cutil::printlnRed("\n" + t + ": " + t);
  const std::string m = traced.failure.stackMsg();
  cutil::printlnRed("\n" + m + ": " + m);
  failedHeaders_.push_back(path);
  return std::nullopt;
}

}  // namespace orvalin::info
