// Definition targets in the vehicle application's sources, computed from the
// names and the positions the knowledge base recorded; no file is opened.
#include <filesystem>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/info/BaseInfo.h"
#include "core/info/KelvaneDef.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"
#include "lsp/server/OVCompiler.h"
#include "lsp/server/OVServer.h"

namespace orvalin::lsp {

namespace {

// Gate for the three lookups below: without a provider, or with one that is not a directory, there
// is no source tree to point into and each of them returns nothing.
std::optional<std::string> skarvoDirOf(const core::OrvalinCore& facade) {
  const auto& provider = facade.baseResources();
  if (!provider || !provider->isDir()) return std::nullopt;
  return provider->skarvoDir();
}

// Start and end are the same point, so the editor places the cursor without selecting text.
// Protocol positions count from zero; callers convert recorded positions before passing them in.
Json emptyRange(int32_t line, int32_t character) {
  Json p = {{"line", line}, {"character", character}};
  return {{"start", p}, {"end", p}};
}

Json location(const std::string& path, Json range) {
  return {{"uri", OVCompiler::fileUriOf(path)}, {"range", std::move(range)}};
}

}  // namespace

std::string OVCompiler::fileUriOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return "file://" + OVServer::fileUri(ec ? path : abs.lexically_normal().string(), false).substr(5);
}

std::optional<Json> OVCompiler::locationForBehavior(core::OrvalinCore& facade, const std::string& behaviorId,
                                                    const std::optional<std::string>& settingId) {
  auto dir = skarvoDirOf(facade);
  if (!dir) return std::nullopt;
  size_t colon = behaviorId.find(':');
  // Exactly one colon is accepted: "Abc:Run" splits into "Abc" and "Run", while "Run" and "a:b:c"
  // give no location.
  if (colon == std::string::npos || behaviorId.find(':', colon + 1) != std::string::npos) return std::nullopt;
  std::string module = behaviorId.substr(0, colon);
  std::string name = behaviorId.substr(colon + 1);
  // Only the module part goes through cutil::lower; the name keeps its case, so "Abc:Run" leads to
  // Source/abcModule/RunIF.h.
  std::string path = *dir + "/Source/" + cutil::lower(module) + "Module/" + name + "IF.h";
  OV_DEBUG("behavior uri location: {}", path);
  return location(path, behaviorRange(facade, behaviorId, settingId));
}

// An unknown behavior, a missing setting id or a setting with no match gives the top of the file,
// so the editor can still open it.
Json OVCompiler::behaviorRange(core::OrvalinCore& facade, const std::string& behaviorId,
                               const std::optional<std::string>& settingId) {
  auto rb = facade.kelvaneDefs()->getResolvedBehavior(behaviorId);
  if (!rb || !settingId) return emptyRange(0, 0);
  // Elements are compared by their last segment only: "a.b.speed" is looked up as "speed", and an
  // id without a dot is used whole.
  size_t dot = settingId->rfind('.');
  std::string simple = dot == std::string::npos ? *settingId : settingId->substr(dot + 1);
  OV_DEBUG("settingId={} simpleSettingId={}", *settingId, simple);
  for (const auto& e : rb->elementUris())
    if (e.name == simple) return emptyRange(e.position.line - 1, e.position.col - 1);
  return emptyRange(0, 0);
}

std::optional<Json> OVCompiler::locationForQID(core::OrvalinCore& facade, const info::QID& qid) {
  auto dir = skarvoDirOf(facade);
  OV_DEBUG("getLocationForQID: {}  orvalin.getSkarvoDir={}", qid.toString(), dir.value_or("None"));
  if (!dir) return std::nullopt;
  if (qid.prefix == "Universal") {
    auto u = facade.baseInfo()->universalMan().universalObject(qid.id);
    if (!u) return std::nullopt;
    int32_t line = u->posLine.value_or(1);
    return location(*dir + "/Source/data/UniversalURI.cpp", emptyRange(line - 1, 1));
  }
  auto e = facade.baseInfo()->elementUriMan().getElementURI(qid);
  if (!e) return std::nullopt;
  OV_DEBUG("eu = {} {}.{}", e->elementType, e->id, e->name);
  // The id splits at its first dot. The part before it names the header file; the part after it is
  // only logged, since the position comes from the element found above. An id without a dot gives
  // no location even when the element is known.
  size_t dot = qid.id.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string component = qid.id.substr(0, dot);
  std::string element = qid.id.substr(dot + 1);
  std::string path = *dir + "/Source/" + cutil::lower(qid.prefix) + "Module/" + component + "IF.h";
  OV_DEBUG("qid uri location: {}  element=`{}`", path, element);
  return location(path, emptyRange(e->position.line - 1, e->position.col - 1));
}

// The caller supplies the one-based position; the facade contributes only the source directory.
std::optional<Json> OVCompiler::locationForUnit(core::OrvalinCore& facade, core::Position position) {
  auto dir = skarvoDirOf(facade);
  if (!dir) return std::nullopt;
  return location(*dir + "/Source/units/Units.cpp", emptyRange(position.line - 1, position.col - 1));
}

// The local shared pointer keeps the facade alive for the whole lookup, even if the member is
// reset meanwhile. Without a facade the answer is empty.
std::optional<Json> OVCompiler::getLocationForBehavior(const std::string& behaviorId,
                                                       const std::optional<std::string>& settingId) {
  auto facade = orvalin();
  return facade ? locationForBehavior(*facade, behaviorId, settingId) : std::nullopt;
}

std::optional<Json> OVCompiler::getLocationForQID(const info::QID& qid) {
  auto facade = orvalin();
  return facade ? locationForQID(*facade, qid) : std::nullopt;
}

std::optional<Json> OVCompiler::getLocationForUnit(core::Position position) {
  auto facade = orvalin();
  return facade ? locationForUnit(*facade, position) : std::nullopt;
}

}  // namespace orvalin::lsp
