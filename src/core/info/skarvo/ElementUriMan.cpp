/*
 * Loads the element-URI table, caches it and answers lookups in it. An application with a Source
 * directory has its headers scanned; without one the packaged JSON is read. The cached table and
 * the flag that says whether the last load worked change under one mutex, while readers hold
 * shared snapshots that a reload replaces but does not alter. Lookups turn a prefix into a
 * directory key, then match component and element exactly.
 */
#include "core/info/skarvo/ElementUriMan.h"

#include <filesystem>
#include <system_error>

#include <utf8proc.h>

#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/info/common/TextMatch.h"
#include "core/info/skarvo/ElementUriInfoParser.h"

namespace orvalin::info {

// Walks s one code point at a time. A byte that does not decode is copied unchanged and the walk
// moves on by one, so malformed text still gives a key.
std::string lowerCaseKey(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {  // not UTF-8: keep the byte as it is
      out.push_back(s[i]);
      ++i;
      continue;
    }
    utf8proc_uint8_t buf[4];
    const auto len = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    // Advance by the bytes read, not the bytes written: the lower-case form can be shorter, as
    // with U+212A, three bytes, which becomes the one-byte "k".
    i += static_cast<size_t>(n);
  }
  return out;
}

ElementUriMan::ElementUriMan(std::shared_ptr<const core::BaseResources> baseResources,
                             std::string resourcePath)
    : baseResources_(std::move(baseResources)), resourcePath_(std::move(resourcePath)) {}

std::shared_ptr<const ElementUriTable> ElementUriMan::allNamespaces() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The load runs under the lock, so threads that arrive together on first use wait for one load.
  if (!table_) table_ = doLoad();
  return table_;
}

void ElementUriMan::loadElementUris() {
  std::lock_guard<std::mutex> lock(mutex_);
  table_ = doLoad();
}

bool ElementUriMan::hasTable() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!table_) table_ = doLoad();
  return present_;
}

// The caller must hold mutex_, as present_ is written here. A failed load still gives a non-null
// empty table, so allNamespaces does not try again on each call.
std::shared_ptr<const ElementUriTable> ElementUriMan::doLoad() {
  const std::string sourceDir = baseResources_->skarvoDir() + "/Source";
  std::error_code ec;
  std::optional<ElementUriTable> loaded =
      std::filesystem::is_directory(sourceDir, ec) ? allNamespacesByParsingHeaders(sourceDir) : loadJson();
  present_ = loaded.has_value();
  auto table = std::make_shared<const ElementUriTable>(loaded ? std::move(*loaded) : ElementUriTable{});
  OV_DEBUG("loaded {} prefixes", table->size());
  return table;
}

std::optional<ElementUriTable> ElementUriMan::loadJson() {
  OV_DEBUG("loading {}", resourcePath_);
  const core::ResourceResult r = baseResources_->loadResource(resourcePath_);
  if (!r.ok()) {
    cutil::loaderError(r.failure());
    return std::nullopt;
  }
  DecodedElementUris decoded = decodeAllNamespaces(r.text());
  if (!decoded.table) {
    const std::string where = baseResources_->isDir()
                                  ? cutil::normalizeSlashes(baseResources_->skarvoDir() + "/" + resourcePath_)
                                  : resourcePath_;
    cutil::loaderError(where + ": " + decoded.why + "; no element URIs are known");
    return std::nullopt;
  }
  return std::move(*decoded.table);
}

std::map<std::string, std::vector<HeaderTopLevelPtr>> ElementUriMan::parseHeaders(
    const std::string& sourceDir) {
  OV_DEBUG("parseHeaders: sourceDir={}", sourceDir);
  ElementUriInfoParser scanner(sourceDir);
  return scanner.extractAll();
}

ElementUriTable ElementUriMan::allNamespacesByParsingHeaders(const std::string& sourceDir) {
  OV_DEBUG("allNamespacesByParsingHeaders: sourceDir={}", sourceDir);
  ElementUriTable table;
  for (const auto& [key, results] : parseHeaders(sourceDir)) {
    ComponentElements& components = table[key];
    for (const HeaderTopLevelPtr& r : results) {
      // The kind test makes the static_cast below valid; a header of bare elements has no
      // component name to file them under.
      if (!r || r->kind() != HeaderTopLevel::Kind::NamespaceSeq) continue;
      for (const Namespace& ns : static_cast<const NamespaceSeq&>(*r).seq)
        components[ns.name] = ns.elementUris;
    }
  }
  return table;
}

// With prefix "Helm" and id "Speed.rate" the key is "helmModule/", the component "Speed" and the
// element "rate". Only the first dot splits, so "A.b.c" asks component "A" for "b.c".
std::optional<ElementURI> ElementUriMan::getElementURI(const QID& qid) {
  OV_DEBUG("getElementURI: qid={}", qid.toString());
  const std::string key = lowerCaseKey(qid.prefix) + "Module/";
  const auto table = allNamespaces();
  const auto dir = table->find(key);
  if (dir == table->end()) return std::nullopt;
  // id = component "." element, the element part without line ends.
  const std::string_view id = qid.id;
  const size_t dot = id.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view element = id.substr(dot + 1);
  if (textmatch::hasLineTerminator(element)) return std::nullopt;
  const auto component = dir->second.find(std::string(id.substr(0, dot)));
  if (component == dir->second.end()) return std::nullopt;
  for (const ElementURI& e : component->second)
    if (e.name == element) return e;
  return std::nullopt;
}

}  // namespace orvalin::info
