/*
 * Sets up the compiler core for one workspace root and compiles editor documents against it.
 * createOrvalinCore() must succeed once before compile() or reloadBaseInfo(), which throw until
 * then; it picks the base resources and missions folder, then records the root under mutex_.
 * compile() turns the root and document URIs into normalized paths, refuses documents outside the
 * root, runs the core under the session lock and, for a full compile, publishes the outcome
 * through OVClient. The path helpers compare whole segments and never touch the disk.
 */
#include "lsp/server/OVCompiler.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/cutil/Logger.h"
#include "core/dsl/InsertReadError.h"
#include "core/session/CompileSession.h"
#include "core/session/Missions.h"
#include "core/source/Position.h"
#include "core/source/SourceText.h"
#include "lsp/server/DailyFileSink.h"
#include "lsp/server/OVClient.h"

namespace orvalin::lsp {

namespace {

bool isDirectory(const std::string& path) {
  // The error_code overload makes a missing or unreadable path count as "no directory" instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

/// Removes characters up to U+0020 at both ends.
std::string trimControls(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(b, e - b));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty pieces are skipped, so leading, doubled and trailing slashes do not matter: "/a//b/" gives
// "a" and "b", and "/" gives nothing.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    if (next > pos) out.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return out;
}

std::optional<std::string> skarvoAppDirEnvVal() {
  const char* v = std::getenv("SKARVO_APP_DIR");
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::string OVCompileResult::toString() const {
  return "OVCompileResult(" + (orvalinSource ? orvalinSource->filename : std::string("None")) + ", " +
         (compileResult ? compileResult->toString() : std::string("None")) + ")";
}

OVCompiler& OVCompiler::instance() {
  static OVCompiler compiler;
  return compiler;
}

std::string OVCompiler::stripFileScheme(const std::string& uri) {
  if (uri.rfind("file://", 0) == 0) return uri.substr(7);
  if (uri.rfind("file:", 0) == 0) return uri.substr(5);
  return uri;
}

std::string OVCompiler::rootPathOf(const std::string& rootUri) {
  // Decoded like every document URI, so that a root such as
  // file:///home/op/my%20ws is the directory the editor means and documents
  // under it are compiled against the same path.
  try {
    return filePathOfUri(rootUri);
  } catch (const std::exception&) {
    return stripFileScheme(rootUri);
  }
}

// Tries four places in a fixed order and takes the first that fits, falling back to the packaged
// resources. A Missions folder inside the root wins even over the environment variable, and only
// in that case does the missions directory differ from the root.
DefinitionsChoice OVCompiler::determineBaseResources(const std::string& root,
                                                     const std::optional<std::string>& envValue) {
  // 1: the root is a vehicle-application checkout.
  if (isDirectory(root + "/Missions")) {
    if (envValue) OV_WARN("Using root {} (ignoring SKARVO_APP_DIR={})", root, *envValue);
    return {std::make_shared<core::BaseResourcesDir>(root), root + "/Missions"};
  }
  // 2: the environment names the checkout.
  if (envValue) {
    OV_DEBUG("Using SKARVO_APP_DIR={}", *envValue);
    return {std::make_shared<core::BaseResourcesDir>(*envValue), root};
  }
  // 3: the root is the checkout's Missions folder.
  if (endsWith(root, "/skarvo-application/Missions")) {
    // Drops "/Missions", which is 9 characters: "/w/skarvo-application/Missions" gives
    // "/w/skarvo-application".
    std::string parent = root.substr(0, root.size() - 9);
    OV_DEBUG("Using parent={}", parent);
    return {std::make_shared<core::BaseResourcesDir>(parent), root};
  }
  // 4: a checkout beside the workspace.
  std::error_code ec;
  // Resolves the ".." against the real directory tree. The path need not exist, so a missing
  // sibling is no error here and simply fails the directory test below.
  std::filesystem::path sibling = std::filesystem::weakly_canonical(
      std::filesystem::absolute(std::filesystem::path(root + "/../skarvo-application")), ec);
  if (ec) throw std::runtime_error("cannot resolve the sibling of " + root + ": " + ec.message());
  if (isDirectory(sibling.string())) {
    OV_WARN("Using sibling directory as skarvoDir = {}", sibling.string());
    return {std::make_shared<core::BaseResourcesDir>(sibling.string()), root};
  }
  return {core::BaseResourcesPackaged::instance(), root};
}

void OVCompiler::createOrvalinCore(const std::string& rootUri) {
  std::lock_guard lock(mutex_);
  // A second initialize must not mix two roots: refuse before recording.
  if (workspaceRootUri_) throw std::runtime_error("requirement failed");
  std::string root = rootPathOf(rootUri);
  OV_DEBUG("rootUri={}", rootUri);
  DefinitionsChoice choice = determineBaseResources(root, skarvoAppDirEnvVal());
  OV_DEBUG("creating OrvalinCore, baseResources={}", choice.provider->toString());
  core::Missions::createInstance(choice.missionsDir, false);
  core::OrvalinCore::setBaseResources(choice.provider);
  orvalin_ = core::OrvalinCore::create();
  // Recorded only after the steps above have succeeded: if one throws, the root stays unset and
  // the check at the top lets a later call through.
  workspaceRootUri_ = rootUri;
  workspaceRoot_ = root;
}

void OVCompiler::reloadBaseInfo() {
  // Takes a copy of the pointer, so the reload runs without holding mutex_ and the core stays
  // alive meanwhile.
  auto facade = orvalin();
  if (!facade) throw std::runtime_error("the server is not initialized yet");
  facade->reloadBaseInfo();
}

std::optional<std::string> OVCompiler::workspaceRootUri() const {
  std::lock_guard lock(mutex_);
  return workspaceRootUri_;
}

std::optional<std::string> OVCompiler::workspaceRoot() const {
  std::lock_guard lock(mutex_);
  return workspaceRoot_;
}

std::shared_ptr<core::OrvalinCore> OVCompiler::orvalin() const {
  std::lock_guard lock(mutex_);
  return orvalin_;
}

std::string OVCompiler::getMissionDirForInsertFileCompletions() const {
  std::string root = workspaceRoot().value_or("");
  // The same test as the first case of determineBaseResources(), so completions look in the folder
  // that was chosen there.
  std::string candidate = root + "/Missions";
  return isDirectory(candidate) ? candidate : root;
}

std::string OVCompiler::filePathOfUri(const std::string& uri) {
  if (uri.rfind("file:", 0) != 0) throw std::runtime_error("not a file URI: " + uri);
  std::string rest = uri.substr(5);
  if (rest.rfind("//", 0) == 0) {
    size_t slash = rest.find('/', 2);
    std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!authority.empty() && authority != "localhost")
      throw std::runtime_error("not a local file URI: " + uri);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  // Cut before decoding, so an escaped %3F or %23 remains part of the file name.
  size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest = rest.substr(0, cut);
  if (rest.empty() || rest[0] != '/') throw std::runtime_error("not an absolute file URI: " + uri);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      // Both digits must lie within the text: a trailing "%4" yields -1 and is rejected, while
      // "%41" gives 4 * 16 + 1 = 65, the letter A.
      int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
      int lo = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
      if (hi < 0 || lo < 0) throw std::runtime_error("bad percent escape in URI: " + uri);
      char c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') throw std::runtime_error("NUL in URI: " + uri);
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // Normalized after decoding, so an escaped ".." is resolved as well and isUnder() can compare
  // plain segments. This works on the text alone and follows no symbolic links.
  std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  std::string out = normal.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Compares whole segments rather than characters, so "/home/op/ws2" is not under "/home/op/ws".
// The root itself counts as under it, and "/" contains every absolute path.
bool OVCompiler::isUnder(const std::string& root, const std::string& path) {
  auto r = segments(root);
  auto p = segments(path);
  if (p.size() < r.size()) return false;
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i] != p[i]) return false;
  return true;
}

std::string OVCompiler::relativePath(const std::string& root, const std::string& path) {
  auto r = segments(root);
  auto p = segments(path);
  size_t common = 0;
  while (common < r.size() && common < p.size() && r[common] == p[common]) ++common;
  std::string out;
  // One ".." for each root segment past the common part: from "/a/b" to "/a/c/d" one segment is
  // shared, giving "../c/d". For a path under the root this loop adds nothing.
  for (size_t i = common; i < r.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < p.size(); ++i) {
    if (!out.empty()) out += '/';
    out += p[i];
  }
  return out;
}

Json OVCompiler::createDiagnostic(const core::CompileResultFailure& f) {
  std::string found = trimControls(f.found);
  std::string msg = trimControls(f.msg);
  std::string expected = trimControls(f.expected);
  std::string message = std::string(f.isSyntax ? "Syntax error" : "Error") + ": " +
                        std::to_string(f.position.line) + ":" + std::to_string(f.position.col) + "\n";
  // Left out when it would only repeat the msg line written further down.
  if (!found.empty() && found != msg) message += "Found: " + found + "\n";
  if (!expected.empty()) message += "Expected: " + expected + "\n";
  message += "lexeme=" + f.lexeme + "\n";
  if (!msg.empty()) message += "msg = " + msg + "\n";
  if (!f.expectedList.empty()) {
    message += "Expecting one of the following:\n";
    for (size_t i = 0; i < f.expectedList.size(); ++i) {
      if (i > 0) message += "\n";
      message += "  " + f.expectedList[i];
    }
  }
  // The failure of an empty text lies at 0:0; the protocol has no position
  // before the first character.
  int32_t line = std::max<int32_t>(0, f.position.line - 1);
  int32_t character = std::max<int32_t>(0, f.position.col - 1);
  int32_t width = std::max<int32_t>(1, core::utf16Length(f.lexeme));
  return {{"range",
           {{"start", {{"line", line}, {"character", character}}},
            {"end", {{"line", line}, {"character", character + width}}}}},
          {"severity", 1},
          {"source", "Orvalin"},
          {"message", message}};
}

std::optional<OVCompileResult> OVCompiler::compile(const std::string& text, const std::string& uri,
                                                   int32_t version, bool syntaxOnly) {
  // Declared first and so destroyed last: the hold covers the whole compile, including publishing
  // and the paths that throw.
  DailyFileSink::Hold batch;
  auto facade = orvalin();
  auto rootUri = workspaceRootUri();
  if (!facade || !rootUri) throw std::runtime_error("the server is not initialized yet");
  std::string rootDir = filePathOfUri(*rootUri);
  std::string sourcePath = filePathOfUri(uri);
  if (!isUnder(rootDir, sourcePath)) {
    // Compiling it would name it by ".." segments; tell the user instead of
    // staying silent.
    OV_WARN("not compiled, outside the root: {}", uri);
    // A syntax-only call stays silent towards the editor here too, leaving just the log line and
    // the nullopt.
    if (!syntaxOnly) {
      Json d = {
          {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}},
          {"severity", 2},
          {"source", "Orvalin"},
          {"message", "Not compiled: " + sourcePath + " is outside the workspace root " + rootDir}};
      OVClient::instance().publishDiagnostic(uri, version, d);
    }
    // nullopt means that nothing was compiled; a compile that fails still returns a result,
    // carrying the failure.
    return std::nullopt;
  }
  std::string relative = relativePath(rootDir, sourcePath);
  OV_DEBUG("compile:\n     sourceUri={}\n      rootPath={}\n    sourcePath={}\n sourceRelPath={}\n", uri,
           rootDir, sourcePath, relative);
  auto source =
      std::make_shared<dsl::OrvalinSource>(text, relative, dsl::RootUriAndSourceUri(rootDir, sourcePath));
  OV_DEBUG("compiling ...");
  core::CompileResultPtr result;
  try {
    // Scoped to the try block, so the session lock is already released when a failure is built in
    // the handler or diagnostics are published.
    auto lock = core::CompileSession::lock();
    result = facade->compile(source, syntaxOnly);
  } catch (const dsl::InsertReadError& e) {
    // A failure like any other: the editor must drop what an earlier compile
    // said and learn which file stopped this one, where it is inserted.
    OV_WARN("compile of {}: {}", uri, e.what());
    result = std::make_shared<const core::CompileResultFailure>(
        "Inserted mission file cannot be read", source, false, source->positionOf(e.index()), "", e.what(),
        e.lexeme(), e.what(), std::vector<std::string>{}, nullptr, nullptr);
  }
  // A syntax-only compile publishes nothing, so the editor keeps the diagnostics of the last full
  // compile. A full one sends either a single failure or an empty list, which replaces what was
  // shown before.
  if (!syntaxOnly) {
    if (const core::CompileResultFailure* failure = result->asFailure()) {
      OVClient::instance().publishDiagnostic(uri, version, createDiagnostic(*failure));
    } else {
      OV_DEBUG("compiled Ok!");
      OVClient::instance().publishDiagnostic(uri, version);
    }
  }
  return OVCompileResult{source, result};
}

}  // namespace orvalin::lsp
