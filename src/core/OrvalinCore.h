#pragma once
// The compile facade: the one door through which every front end turns an
// Orvalin source into a compile result (parse, check, generate).
//
// Compiles must not overlap, on one facade or on two: the grammar's per-parse
// accumulators and the validator's record of inserted missions are shared by
// the whole process. Every compile therefore takes the compile session's
// re-entrant lock (CompileSession::lock) for its whole length.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dsl/InsertCompiler.h"
#include "core/dsl/MissionScript.h"
#include "core/dsl/OrvalinSource.h"
#include "core/result/CompileResult.h"
#include "core/session/BaseResources.h"
#include "core/source/SourceText.h"

namespace orvalin::info {
class BaseInfo;
class KelvaneDefs;
}  // namespace orvalin::info

namespace orvalin::xml {
class XmlSink;
}  // namespace orvalin::xml

namespace orvalin::core {

using dsl::MissionScript;

/// What the syntax pass reads of a failed parse, independent of the engine's
/// own types. Offsets are UTF-16 code units of the parsed text.
struct SyntaxFailure {
  int32_t index = 0;
  std::string msg;
  /// Labels of the terminal parsers attempted at `index`, most recent first.
  std::vector<std::string> labels;
};

class OrvalinCore {
 public:
  /// Publishes the provider that the next facades are built over. Existing
  /// facades keep theirs.
  static void setBaseResources(std::shared_ptr<const BaseResources> provider);
  /// The provider last published, or null when none ever was.
  static std::shared_ptr<const BaseResources> publishedBaseResources();

  /// A new facade over the published provider, with a knowledge base of its
  /// own; "requirement failed" when no provider was ever published.
  static std::shared_ptr<OrvalinCore> create();

  const std::shared_ptr<const BaseResources>& baseResources() const { return baseResources_; }
  const std::shared_ptr<info::BaseInfo>& baseInfo() const { return baseInfo_; }
  /// The knowledge base's vehicle-definition manager (loads on first query).
  const std::shared_ptr<info::KelvaneDefs>& kelvaneDefs() const { return kelvaneDefs_; }

  /// A compile started by a front end; clears the record of inserted missions.
  /// Takes the compile lock.
  /// With `syntaxOnly` the result is ParseResultSuccess or a syntax failure.
  /// The source text is parsed exactly as given.
  /// With `xmlSink`, a full compile writes the mission XML to it as it is
  /// made, and its success holds no XML (xml is empty): the document is
  /// never held whole. After a failure the sink may hold part of one.
  CompileResultPtr compile(const OrvalinSourcePtr& source, bool syntaxOnly, xml::XmlSink* xmlSink = nullptr);
  /// A full compile of an inserted mission, from inside a running check;
  /// keeps the record of inserted missions. Takes the compile lock (again).
  CompileResultPtr compileReentrant(const OrvalinSourcePtr& source);

  /// What the semantic check is handed to compile inserted missions: each
  /// compile runs on a new facade made with create().
  static dsl::InsertCompiler& insertCompiler();

  /// The script of a mission reference, through the mission registry (which
  /// must exist); none when its file cannot be opened.
  std::optional<MissionScript> resolveMissionScript(std::string_view name) const;

  /// Loads every table of this facade's knowledge base again.
  void reloadBaseInfo();

  /// A facade over `provider` with a new knowledge base (which becomes the
  /// process's newest). Front ends use create().
  explicit OrvalinCore(std::shared_ptr<const BaseResources> provider);

 private:
  /// The parse root, or the syntax failure.
  struct SyntaxOutcome {
    TopLevelPtr topLevel;
    std::shared_ptr<const CompileResultFailure> failure;
  };
  SyntaxOutcome doSyntax(const OrvalinSourcePtr& source);
  CompileResultPtr doSemantic(const OrvalinSourcePtr& source, const TopLevelPtr& topLevel,
                              xml::XmlSink* xmlSink = nullptr);

  std::shared_ptr<const BaseResources> baseResources_;
  std::shared_ptr<info::BaseInfo> baseInfo_;
  std::shared_ptr<info::KelvaneDefs> kelvaneDefs_;
};

/// The steps of the syntax pass, exposed for their tests.
namespace syntax {

/// What one engine label stands for in an expected list: none for labels that
/// would only clutter it (blanks, line breaks, comment starts, filters), the
/// bare word for a quoted literal, "[identifier]" for identifier characters.
std::optional<std::string> translateLabel(std::string_view label);
/// The labels in the order they were attempted, each once.
std::vector<std::string> toSeq(const std::vector<std::string>& labelsMostRecentFirst);
/// The translated labels, each once, in order.
std::vector<std::string> translateForExpected(const std::vector<std::string>& labels);
/// The characters of `text` from UTF-16 offset `index`, at most ten.
std::string foundAt(const SourceText& text, int32_t index);
/// What the user nested too deeply at UTF-16 offset `index` of `text`, as an
/// expected item: "fewer than N nested parentheses" (or prefix operators, or
/// blocks), N being how many of them are open there. The grammar's own bound
/// counts rule levels, which mean nothing to the user.
std::string nestingLabel(std::string_view text, int32_t index);
/// The failure record of a syntax error.
std::shared_ptr<const CompileResultFailure> dissectFailure(const OrvalinSourcePtr& source,
                                                           const SyntaxFailure& failure, std::string found);

}  // namespace syntax

}  // namespace orvalin::core
