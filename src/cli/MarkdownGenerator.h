#pragma once
// The `markdown` subcommand's page generator: one object per run, owning every
// page operation (mission pages, behavior pages, units and universals pages).
//
// Members are defined in three files: MarkdownGenerator.cpp (driver, mission
// runs and the page writer), MarkdownMissionPage.cpp (mission page bodies),
// MarkdownBehaviorPages.cpp and MarkdownOdefsPages.cpp (knowledge-base pages).

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CompileResult.h"
#include "core/OrvalinCore.h"
#include "core/dsl/OrvalinSource.h"
#include "core/info/KelvaneDef.h"

namespace orvalin::cli {

/// The outcome of one mission file of a mission run.
struct PassResult {
  dsl::OrvalinSourcePtr orvalinSource;
  core::CompileResultPtr compileResult;
  /// The source as read from disk: the XML for a converted file.
  dsl::OrvalinSourcePtr originalSource;
};

class MarkdownGenerator {
 public:
  MarkdownGenerator(std::shared_ptr<core::OrvalinCore> core, std::string missionsDir,
                    std::string destMissionDir);

  // Mission runs.
  void generateMissionPages(const std::string& extension);

  // Knowledge-base pages.
  void generateBehaviorPages();
  void generateUnitsPage();
  void generateUniversalsPage();

  /// Writes `content` with the generated-by banner to `pageFile`. Prints
  /// "Error: cannot write page: <path>" and returns false when the file could
  /// not be written whole; the run then ends with status 1.
  bool saveMarkdownPage(const std::string& content, const std::filesystem::path& pageFile,
                        const dsl::OrvalinSourcePtr& originalSource);

  /// True once any page or directory could not be written.
  bool writeFailed() const { return writeFailed_; }
  void noteWriteFailure() { writeFailed_ = true; }

  const std::string& missionsDir() const { return missionsDir_; }
  const std::string& destMissionDir() const { return destMissionDir_; }
  const std::filesystem::path& destBehaviorsDir() const { return destBehaviorsDir_; }
  const std::filesystem::path& destOdefsDir() const { return destOdefsDir_; }
  const std::shared_ptr<core::OrvalinCore>& core() const { return core_; }

  // Page bodies, public for their tests.
  std::string getBehaviorMarkdown(const std::string& behaviorId, const std::string& moduleName,
                                  const std::string& behaviorName,
                                  const std::vector<info::SymbolAndUnitInfo>& settings) const;
  std::string getUnitsMarkdown() const;
  std::string getUniversalsMarkdown() const;

 private:
  void generatedBehaviorPage(const std::string& behaviorId,
                             const std::vector<info::SymbolAndUnitInfo>& settings);

  std::shared_ptr<core::OrvalinCore> core_;
  std::string missionsDir_;
  std::string destMissionDir_;
  std::filesystem::path destBehaviorsDir_;
  std::filesystem::path destOdefsDir_;
  std::filesystem::path missionsDirFile_;
  std::map<std::string, PassResult> passResults_;
  std::map<std::string, std::vector<std::string>> inserterMap_;
  bool writeFailed_ = false;
};

}  // namespace orvalin::cli
