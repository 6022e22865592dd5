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

#include "core/OrvalinCore.h"
#include "core/dsl/OrvalinSource.h"
#include "core/info/KelvaneDef.h"
#include "core/parsing/ast/Ast.h"
#include "core/result/CompileResult.h"
#include "core/xml/simple/Xml2Orvalin.h"

namespace orvalin::cli {

/// The outcome of one mission file of a mission run.
struct PassResult {
  dsl::OrvalinSourcePtr orvalinSource;
  core::CompileResultPtr compileResult;
  /// The source as read from disk: the XML for a converted file.
  dsl::OrvalinSourcePtr originalSource;

  /// Equal when the sources (annotations aside) and the results are equal.
  bool operator==(const PassResult& o) const;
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

  /// True once any page or directory could not be written, or a page was
  /// left as it was: its table did not load, or another source of this run
  /// already wrote it.
  bool writeFailed() const { return writeFailed_; }
  void noteWriteFailure() { writeFailed_ = true; }
  /// True once a mission source that is there could not be opened.
  bool readFailed() const { return readFailed_; }

  const std::string& missionsDir() const { return missionsDir_; }
  const std::string& destMissionDir() const { return destMissionDir_; }
  const std::filesystem::path& destBehaviorsDir() const { return destBehaviorsDir_; }
  const std::filesystem::path& destOdefsDir() const { return destOdefsDir_; }

  /// Inserted mission (without extension) to the sources that insert it.
  const std::map<std::string, std::vector<std::string>>& inserterMap() const { return inserterMap_; }
  void addInserter(const std::string& insertedName, const std::string& inserterName);
  /// The mission an insert names, as its page is named: without a final
  /// ".orvalin", the one ending the compiler adds when it is missing, so
  /// "lib/Leg.v2" stays whole.
  static std::string insertedMission(const std::string& insertedName);

  /// Whether a mission run passes the file at `relativePath` on.
  static bool select(const std::string& relativePath);

  // Mission page bodies (MarkdownMissionPage.cpp), public for their tests.
  std::string doMissionElem(const std::string& sourceName, const PassResult& passResult,
                            const core::ParseResultSuccess& success) const;
  static std::string doDescription(const ast::OptToken& description, const std::string& defaultText);
  /// A link from the page of `pageSourceName` to the page of mission `name`.
  static std::string linkToOtherMission(const std::string& pageSourceName, const std::string& name);
  /// A link from the page of `sourceName` to the page of a behavior.
  static std::string linkToBehavior(const std::string& sourceName, const std::string& behaviorId);
  /// The page of a source that did not parse.
  static std::string failurePage(const PassResult& passResult, const core::CompileResultFailure& failure);
  /// The page file of a source name, under the page directory.
  std::filesystem::path pageFileOf(const std::string& sourceName) const;
  /// A page path as the report shows it: no doubled or trailing "/".
  static std::string shownPath(const std::filesystem::path& path);

  // Page bodies, public for their tests.
  std::string getBehaviorMarkdown(const std::string& behaviorId, const std::string& moduleName,
                                  const std::string& behaviorName,
                                  const std::vector<info::SymbolAndUnitInfo>& settings) const;
  std::string getUnitsMarkdown() const;
  std::string getUniversalsMarkdown() const;

 private:
  void dispatchFile(const dsl::OrvalinSourcePtr& source);
  void parseOrvalinFile(const dsl::OrvalinSourcePtr& source, const dsl::OrvalinSourcePtr& originalSource);
  void parseXmlFile(const dsl::OrvalinSourcePtr& source);
  core::CompileResultPtr compile(const dsl::OrvalinSourcePtr& source);
  void processParseResults();
  /// Writes the page of one record; returns 1 for a page from a successful
  /// compile, 2 for a failure page, 0 when nothing was written.
  int writeRecordPage(const std::string& sourceName, const PassResult& record);

  // Mission page parts (MarkdownMissionPage.cpp).
  std::string doIncludeInserters(const std::string& sourceName) const;
  std::string doDefineArgs(const std::string& title,
                           const std::optional<ast::Ptr<ast::DefineArgs>>& defineArgs,
                           const PassResult& passResult) const;
  std::string doInserts(const std::string& sourceName, const PassResult& passResult,
                        const ast::OrvalinTopLevel& top) const;
  std::string doInsertType(const std::string& sourceName, const ast::InsertType& insert,
                           const PassResult& passResult) const;
  std::string doInvokedBehaviors(const std::string& sourceName, const ast::OrvalinTopLevel& top) const;

  void generatedBehaviorPage(const std::string& behaviorId,
                             const std::vector<info::SymbolAndUnitInfo>& settings);

  std::shared_ptr<core::OrvalinCore> core_;
  /// Made for the first XML file and kept: it copies the behaviour definitions.
  std::unique_ptr<xml::simple::Xml2Orvalin> converter_;
  std::string missionsDir_;
  std::string destMissionDir_;
  std::filesystem::path destBehaviorsDir_;
  std::filesystem::path destOdefsDir_;
  std::filesystem::path missionsDirFile_;
  std::map<std::string, PassResult> passResults_;
  std::map<std::string, std::vector<std::string>> inserterMap_;
  /// The mission pages this run has written, by page file, with the source
  /// each was written from: one page is written from one source only.
  std::map<std::filesystem::path, std::string> writtenPages_;
  bool writeFailed_ = false;
  bool readFailed_ = false;
};

}  // namespace orvalin::cli
