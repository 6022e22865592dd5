#pragma once
// The completion engine. It does not analyse the source itself: it takes
// what the parser (or the checker) expected where a compile of the document
// failed on the cursor's line, decides from those labels what kind of name is
// wanted, and offers candidates from the knowledge base, the mission
// directory, the language's value sets and the keyword snippets. Where no
// compile fails on the cursor's line the answer is empty.
//
// Items are protocol CompletionItem objects; only the members a source sets
// are present. Callers hold the compile lock: the engine compiles through
// the server's facade and reads a result's tables.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/result/CompileResult.h"
#include "lsp/Endpoint.h"
#include "lsp/server/OVCompiler.h"
#include "lsp/server/Snippets.h"

namespace orvalin::lsp {

class Completions {
 public:
  /// The longest the walk for inserted-file names may take: past it the
  /// items found so far answer (a workspace at "/" holds the whole machine).
  static constexpr std::chrono::milliseconds kInsertWalkBudget{2000};

  /// Where a request finds the compile facade (null before initialize), the
  /// directory whose mission files an insert may name, and how long the walk
  /// of that directory may run.
  struct Context {
    std::function<std::shared_ptr<core::OrvalinCore>()> facade;
    std::function<std::string()> missionDir;
    std::chrono::milliseconds walkBudget = kInsertWalkBudget;
  };

  /// The engine of the process, over the server's compile service.
  static Completions& instance();
  explicit Completions(Context context);

  /// The items for the cursor of `params` (a CompletionParams object) in
  /// `text`, whose latest compile is `last`. Reuses the stored failure when
  /// it lies on the cursor's line, else compiles the text before the cursor.
  /// Throws when there is no facade yet.
  std::vector<Json> getCompletionItems(const Json& params, const std::string& text,
                                       const std::optional<OVCompileResult>& last);
  /// Whether `failure` may serve a cursor on `line` (counted from 1): it has
  /// expected items and lies on that line, at any column.
  static bool useFailure(const core::CompileResultFailure& failure, int32_t line);
  /// Compiles the text before the cursor (`col` characters into `line`) and
  /// completes from its failure on `line`, if any.
  std::vector<Json> doTruncatedCompile(int32_t line, int32_t col, const std::string& text);
  /// The items of an optional expected list, repeats removed.
  std::vector<Json> getCompletionItems(const std::optional<std::vector<std::string>>& expectedListOpt);
  /// The items of one expected list in append order, each with its sort text.
  std::vector<Json> getCompletionItems(const std::vector<std::string>& expectedList);

  /// Stamps `item` with the sort text of its place and appends it.
  static void addCi(Json item, std::vector<Json>& items);
  /// An item with `label` and `kind`, and the detail and documentation given;
  /// a Markdown documentation wins over a plain one.
  static Json newCi(const std::string& label, int kind,
                    const std::optional<std::string>& detail = std::nullopt,
                    const std::optional<std::string>& plainDoc = std::nullopt,
                    const std::optional<std::string>& markdownDoc = std::nullopt);
  /// The items whose label did not come before, in order; sort texts kept.
  static std::vector<Json> distinctCompletionItems(std::vector<Json> items);
  /// Line feeds and tabs shown as \n and \t, for one-line log excerpts.
  static std::string escape(std::string_view text);

  /// The keyword snippet table, built on first use under the engine's lock.
  const Snippets& snippets();

  // Candidate sources, one per priority.
  std::vector<Json> getBehaviorSettingCompletions(const std::string& behaviorId, bool outputsOnly);
  std::vector<Json> getBehaviorCompletions();
  std::vector<Json> getLhsInInsertCompletions(const std::string& insertId);
  /// The mission files below the mission directory, each directory walked
  /// once; the walk ends early, with what it found, when the request is
  /// answered meanwhile (cancelled) or its budget runs out.
  std::vector<Json> getInsertFileCompletions();
  std::vector<Json> getUnitCompletions();
  static std::vector<Json> durationCompletions();
  std::vector<Json> identifierCompletions();
  static void addServices(bool nameOnly, std::vector<Json>& items);
  static void addStrategies(bool nameOnly, std::vector<Json>& items);
  static void addSeverities(std::vector<Json>& items);

 private:
  /// The facade; throws when the server is not initialized.
  std::shared_ptr<core::OrvalinCore> facade() const;
  core::CompileResultPtr compileTruncated(const std::string& text, int32_t line, int32_t col);

  Context context_;
  std::mutex mutex_;
  std::optional<Snippets> snippets_;
};

}  // namespace orvalin::lsp
