/*
 * Builds the table of universals from one of two sources and answers lookups by name from it. A
 * query goes through table(), which on first use runs loadLocked(); doLoadUniversals() then picks
 * the line scanner for a resource directory or the JSON reader for packaged resources. The result
 * lands in universals_ and present_, both guarded by mutex_, which loadLocked() expects its caller
 * to hold. Queries work on a shared snapshot of the list, so they scan it after the lock is
 * released.
 */
#include "core/info/skarvo/universal/UniversalObject.h"

#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/info/common/JsonRead.h"
#include "core/info/common/TextMatch.h"

namespace orvalin::info {

namespace UniversalCppParser {

namespace {

// Whole-line match of
//   \s*const\s+UniversalURI\s+UniversalURI::([\w_]+)\s*\(\s*"([^"]+)".*
// Every part is deterministic, so one left-to-right pass decides it.
std::optional<UniversalObject> matchDeclaration(std::string_view line, int32_t lineNo) {
  using textmatch::isSpace;
  using textmatch::isWord;
  size_t i = 0;
  const size_t n = line.size();
  // Stands for \s+ when atLeastOne is true and for \s* otherwise; in the second case it cannot
  // fail, so those results are ignored.
  auto spaces = [&](bool atLeastOne) {
    const size_t from = i;
    while (i < n && isSpace(line[i])) ++i;
    return !atLeastOne || i > from;
  };
  // On a mismatch i stays where it was. Since i does not pass n, substr cannot throw, and a line
  // that is too short simply compares unequal.
  auto word = [&](std::string_view w) {
    if (line.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  };
  spaces(false);
  if (!word("const") || !spaces(true) || !word("UniversalURI") || !spaces(true) || !word("UniversalURI::"))
    return std::nullopt;
  const size_t idStart = i;
  while (i < n && isWord(line[i])) ++i;
  if (i == idStart) return std::nullopt;
  const std::string_view id = line.substr(idStart, i - idStart);
  spaces(false);
  if (!word("(")) return std::nullopt;
  spaces(false);
  if (!word("\"")) return std::nullopt;
  const size_t nameEnd = line.find('"', i);
  // Refuses a missing closing quote and also an empty name, because the pattern asks for at least
  // one character between the quotes.
  if (nameEnd == std::string_view::npos || nameEnd == i) return std::nullopt;
  const std::string_view name = line.substr(i, nameEnd - i);
  // The trailing .* does not cross a line terminator, so one left anywhere after the closing quote
  // makes the whole-line match fail.
  if (textmatch::hasLineTerminator(line.substr(nameEnd + 1))) return std::nullopt;
  return UniversalObject{std::string(id), std::string(name), lineNo};
}

}  // namespace

std::vector<UniversalObject> parseUniversals(std::string_view text, std::vector<int32_t>* rejected) {
  std::vector<UniversalObject> out;
  int32_t lineNo = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++lineNo;
    std::string_view line = text.substr(start, end - start);
    // A file written with CRLF line ends reads like one with LF ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto u = matchDeclaration(line, lineNo)) {
      out.push_back(std::move(*u));
    } else if (rejected) {
      const size_t first = line.find_first_not_of(" \t");
      if (first != std::string_view::npos && line.substr(first, 5) == "const" &&
          line.find("UniversalURI", first) != std::string_view::npos)
        rejected->push_back(lineNo);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace UniversalCppParser

namespace UniversalJsonParser {

std::vector<UniversalObject> parseUniversals(std::string_view text) {
  auto decoded = json::decodeList<UniversalObject>(text, [](const nlohmann::json& j) {
    UniversalObject u;
    if (!json::getString(j, "id", u.id) || !json::getString(j, "name", u.name) ||
        !json::getOptInt(j, "posLine", u.posLine))
      return std::optional<UniversalObject>();
    return std::optional<UniversalObject>(std::move(u));
  });
  if (!decoded) {
    cutil::printLoaderLine(cutil::red("cannot parse string for `List[UniversalObject]`"));
    return {};
  }
  return std::move(*decoded);
}

}  // namespace UniversalJsonParser

UniversalMan::UniversalMan(std::shared_ptr<const core::BaseResources> baseResources)
    : baseResources_(std::move(baseResources)) {}

// Returns shared ownership, so a caller can go on reading its list while another thread's reload
// puts a new one in universals_.
std::shared_ptr<const UniversalMan::Table> UniversalMan::table() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!universals_) loadLocked();
  return universals_;
}

bool UniversalMan::hasTable() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!universals_) loadLocked();
  return present_;
}

// Runs with mutex_ held and must not lock it again, as std::mutex is not recursive. A failed load
// still stores an empty table, so universals_ is set and later queries do not repeat the load and
// its error message.
void UniversalMan::loadLocked() {
  LoadOutcome<Table> loaded = doLoadUniversals();
  if (!loaded.value) cutil::loaderError(loaded.error);
  present_ = loaded.value.has_value();
  universals_ = std::make_shared<const Table>(loaded.value ? std::move(*loaded.value) : Table{});
}

std::vector<std::string> UniversalMan::universalNames() {
  const auto t = table();
  std::vector<std::string> names;
  names.reserve(t->size());
  for (const UniversalObject& u : *t) names.push_back(u.name);
  return names;
}

std::optional<UniversalObject> UniversalMan::universalObject(std::string_view name) {
  const auto t = table();
  for (const UniversalObject& u : *t)
    if (u.name == name) return u;
  return std::nullopt;
}

void UniversalMan::loadUniversals() {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
}

LoadOutcome<UniversalMan::Table> UniversalMan::doLoadUniversals() {
  if (baseResources_->isDir()) return loadUniversalsFromSkarvo(baseResources_->skarvoDir());
  return loadUniversalsFromInternal();
}

LoadOutcome<UniversalMan::Table> UniversalMan::loadUniversalsFromInternal() {
  OV_DEBUG("loadUniversalsFromInternal json/Universal.json");
  const core::ResourceResult r = baseResources_->loadResource("json/Universal.json");
  if (!r.ok()) return LoadOutcome<Table>::failed(r.failure());
  return LoadOutcome<Table>::ok(UniversalJsonParser::parseUniversals(r.text()));
}

LoadOutcome<std::vector<UniversalObject>> UniversalMan::loadUniversalsFromSkarvo(
    const std::string& skarvoDir) {
  OV_DEBUG("loadUniversalsFromSkarvo Source/data/UniversalURI.cpp");
  const std::string path = skarvoDir + "/Source/data/UniversalURI.cpp";
  try {
    std::vector<int32_t> rejected;
    Table table = UniversalCppParser::parseUniversals(cutil::loadFile(path), &rejected);
    if (!rejected.empty()) {
      std::string lines;
      for (int32_t n : rejected) lines += (lines.empty() ? "" : ", ") + std::to_string(n);
      cutil::loaderError(path + ": line" + (rejected.size() > 1 ? "s " : " ") + lines + " begin" +
                         (rejected.size() > 1 ? "" : "s") + " like a universal declaration but " +
                         (rejected.size() > 1 ? "are" : "is") + " none; left out");
    }
    return LoadOutcome<Table>::ok(std::move(table));
  } catch (const cutil::FileError& e) {
    // A FileError becomes a failed outcome carrying its text; other exceptions pass on to the
    // caller.
    return LoadOutcome<Table>::failed(e.what());
  }
}

}  // namespace orvalin::info
