#pragma once
// The language server's compile service: the workspace root, where the
// vehicle definitions come from, the compile facade, and the compile of one
// open document with the diagnostic it publishes.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/OrvalinCore.h"
#include "core/result/CompileResult.h"
#include "core/session/BaseResources.h"
#include "lsp/Endpoint.h"
#include "lsp/server/Services.h"

namespace orvalin::info {
struct QID;
}

namespace orvalin::lsp {

/// One document compile: the source compiled and the facade's result.
struct OVCompileResult {
  core::OrvalinSourcePtr orvalinSource;
  core::CompileResultPtr compileResult;

  bool operator==(const OVCompileResult& o) const {
    return *orvalinSource == *o.orvalinSource && *compileResult == *o.compileResult;
  }
  std::string toString() const;
};

/// Where the definitions come from and which directory holds the missions.
struct DefinitionsChoice {
  std::shared_ptr<const core::BaseResources> provider;
  std::string missionsDir;
};

class OVCompiler final : public CompileService {
 public:
  static OVCompiler& instance();

  /// Records the root, chooses the definitions, creates the mission registry
  /// and the facade. A second call fails with "requirement failed" before
  /// anything is recorded: the first root and facade stay.
  void createOrvalinCore(const std::string& rootUri) override;
  void reloadBaseInfo() override;

  /// The root exactly as received, and its directory (rootPathOf).
  std::optional<std::string> workspaceRootUri() const;
  std::optional<std::string> workspaceRoot() const;
  std::shared_ptr<core::OrvalinCore> orvalin() const;

  /// The root's "Missions" directory when it exists, else the root itself.
  std::string getMissionDirForInsertFileCompletions() const;

  /// Compiles `text` as the document `uri`. A full compile publishes one
  /// diagnostic or an empty list under `uri`; a syntax-only one publishes
  /// nothing. A document outside the workspace root is not compiled: it
  /// gets the "Not compiled" warning (full compiles only) and no result.
  std::optional<OVCompileResult> compile(const std::string& text, const std::string& uri, int32_t version,
                                         bool syntaxOnly);

  /// The protocol diagnostic of a failed compile.
  static Json createDiagnostic(const core::CompileResultFailure& failure);

  /// `uri` with one leading "file://" removed, else one leading "file:".
  static std::string stripFileScheme(const std::string& uri);
  /// The directory of a root URI: the path of a local file URI (percent
  /// escapes decoded, no trailing "/"); otherwise the URI without its file
  /// scheme.
  static std::string rootPathOf(const std::string& rootUri);
  /// The five-row choice, made on `root` (a scheme-less root). `envValue`
  /// is the value of SKARVO_APP_DIR when set.
  static DefinitionsChoice determineBaseResources(const std::string& root,
                                                  const std::optional<std::string>& envValue);
  /// The absolute path of a file URI, percent escapes decoded, without a
  /// trailing "/". Throws for anything that is not a local file URI.
  static std::string filePathOfUri(const std::string& uri);
  /// `path` relative to `root` by path segments (".." for each segment of
  /// the root the path leaves); both absolute.
  static std::string relativePath(const std::string& root, const std::string& path);
  /// True when `path` lies at or below `root`, by whole segments.
  static bool isUnder(const std::string& root, const std::string& path);

  /// Where go to definition leads in the vehicle application's sources; none
  /// with packaged definitions. Locations are file URIs with empty ranges.
  std::optional<Json> getLocationForBehavior(const std::string& behaviorId,
                                             const std::optional<std::string>& settingId);
  std::optional<Json> getLocationForQID(const info::QID& qid);
  std::optional<Json> getLocationForUnit(core::Position position);
  /// The same, on a given facade.
  static std::optional<Json> locationForBehavior(core::OrvalinCore& facade, const std::string& behaviorId,
                                                 const std::optional<std::string>& settingId);
  static Json behaviorRange(core::OrvalinCore& facade, const std::string& behaviorId,
                            const std::optional<std::string>& settingId);
  static std::optional<Json> locationForQID(core::OrvalinCore& facade, const info::QID& qid);
  static std::optional<Json> locationForUnit(core::OrvalinCore& facade, core::Position position);
  /// "file://" and the percent-encoded absolute form of `path`.
  static std::string fileUriOf(const std::string& path);

  /// For tests: forget the root and the facade.
  void resetForTests();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> workspaceRootUri_;
  std::optional<std::string> workspaceRoot_;
  std::shared_ptr<core::OrvalinCore> orvalin_;
};

}  // namespace orvalin::lsp
