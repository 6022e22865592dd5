#pragma once
// The record of one mission source wherever the system handles one: the text
// that is parsed, the name under which messages and hover texts show it, where
// the file lies, and the annotations that the semantic check attaches to it.
//
// Ownership: the text, name and location live in an immutable `SourceContent`
// that the source and each of its annotations share. The annotation list lives
// only in the `OrvalinSource`. An annotation therefore keeps the text it points
// into readable (also a definition annotation of an inserted mission whose
// compile result is gone), and no annotation keeps its source's list alive, so
// there is no reference cycle.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/ast/AstArena.h"
#include "core/source/Position.h"
#include "core/source/SourceText.h"

namespace orvalin::ast {
struct Terminal;
struct IdExpression;
struct Behavior;
}  // namespace orvalin::ast
namespace orvalin::info {
struct QID;
}  // namespace orvalin::info

namespace orvalin::dsl {

class Smart;
using SmartPtr = std::shared_ptr<const Smart>;

/// Where a source file lies: a root and the file's full path or address under
/// it. Construction requires `sourceUri` to begin with `rootUri` (plain text
/// prefix) and throws std::invalid_argument("requirement failed: rootUri=...
/// not a prefix of sourceUri=...") otherwise, after logging both at debug level.
class RootUriAndSourceUri {
 public:
  RootUriAndSourceUri(std::string rootUri, std::string sourceUri);

  const std::string& rootUri() const { return rootUri_; }
  const std::string& sourceUri() const { return sourceUri_; }
  /// `sourceUri` after the `rootUri` prefix, without its first run of "/".
  const std::string& relativeUri() const { return relativeUri_; }

  /// Equality covers rootUri and sourceUri.
  bool operator==(const RootUriAndSourceUri& o) const {
    return rootUri_ == o.rootUri_ && sourceUri_ == o.sourceUri_;
  }
  /// RootUriAndSourceUri(root,source)
  std::string toString() const;

 private:
  std::string rootUri_;
  std::string sourceUri_;
  std::string relativeUri_;
};

/// The half-open UTF-16 range [index, indexLim) of an annotation.
struct SourceIndexRange {
  int32_t index = 0;
  int32_t indexLim = 0;
  bool operator==(const SourceIndexRange&) const = default;
};

/// The immutable part of a source: text, name and location. Annotations refer
/// to their source through it.
class SourceContent {
 public:
  SourceContent(std::string text, std::string filename, std::optional<RootUriAndSourceUri> rusu,
                std::string lead = {});

  const std::string& text() const { return text_.str(); }
  /// The text with its UTF-16 offset conversions; every index counts into it.
  const core::SourceText& sourceText() const { return text_; }
  const std::string& filename() const { return filename_; }
  const std::optional<RootUriAndSourceUri>& rusuOpt() const { return rusu_; }
  /// What the loading trimmed from the start of the file the text was read
  /// from (empty for a text given whole): a place in the file lies that much
  /// further on than the same place in the text.
  const std::string& lead() const { return lead_; }
  /// A place of the text as a line and column of the file it was read from:
  /// what people read and what their editor shows.
  core::Position onDisk(core::Position inText) const { return cutil::positionAfterLead(lead_, inText); }
  /// The line and column in that file of the character at UTF-16 offset
  /// `index` of the text (computePositionFromIndex over the text, then onDisk).
  core::Position positionOf(int32_t index) const;

  /// The location's root; "file:/ADHOC_ROOT_URI" without location.
  std::string rootUri() const;
  /// The location's source path; the file name without location.
  std::string sourceUri() const;
  /// The location's relative path; the file name without location.
  std::string relativeUri() const;

  bool operator==(const SourceContent& o) const {
    return text_.str() == o.text_.str() && filename_ == o.filename_ && rusu_ == o.rusu_;
  }

 private:
  core::SourceText text_;
  std::string filename_;
  std::optional<RootUriAndSourceUri> rusu_;
  std::string lead_;
};

/// The root a source without location reports.
inline constexpr std::string_view kAdhocRootUri = "file:/ADHOC_ROOT_URI";

class OrvalinSource {
  // Declared first: the public text and filename refer into it.
  std::shared_ptr<const SourceContent> file_;

 public:
  OrvalinSource(std::string text, std::string filename,
                std::optional<RootUriAndSourceUri> rusuOpt = std::nullopt, std::string lead = {});
  /// A source is one record value with its own annotation list; copies are
  /// made explicitly (withFilename) and start without annotations.
  OrvalinSource(const OrvalinSource&) = delete;
  OrvalinSource& operator=(const OrvalinSource&) = delete;

  /// The source text, used by the compile and for every position exactly as stored.
  const std::string& text;
  /// The name that diagnostics show.
  const std::string& filename;
  const std::optional<RootUriAndSourceUri>& rusuOpt() const { return file_->rusuOpt(); }
  const core::SourceText& sourceText() const { return file_->sourceText(); }
  /// SourceContent::positionOf: a place counted over the file, not the text.
  core::Position positionOf(int32_t index) const { return file_->positionOf(index); }
  /// The shared immutable part, which annotations keep.
  const std::shared_ptr<const SourceContent>& file() const { return file_; }

  std::string rootUri() const { return file_->rootUri(); }
  std::string sourceUri() const { return file_->sourceUri(); }
  std::string relativeUri() const { return file_->relativeUri(); }

  /// A new source with the same text and location under another name, without
  /// annotations.
  std::shared_ptr<OrvalinSource> withFilename(std::string filename) const;

  /// Attaches an annotation: sets its owning source, then appends it. An
  /// annotation is attached once.
  void addSmart(std::shared_ptr<Smart> smart);
  void addSmartKeyword(const ast::Terminal& kw);
  void addSmartExternalDef(const ast::Ptr<ast::IdExpression>& idExpr, const info::QID& qid);
  void addSmartBehavior(const ast::Ptr<ast::Behavior>& behavior);
  void addSmartBehaviorSetting(const ast::Ptr<ast::Behavior>& behavior,
                               const ast::Ptr<ast::IdExpression>& idExpression);

  /// Whether the check attaches annotations (on by default). A one-shot
  /// compile whose result nobody asks about (the command line's) turns them
  /// off: they cost more memory than the tree. Off, `addSmart` only sets an
  /// annotation's source, and the check builds none of its own.
  bool annotates() const { return annotates_; }
  void setAnnotates(bool on) { annotates_ = on; }

  /// Keeps `owner` (a parse root or a compile result) alive as long as any
  /// annotation attached to this source, before or after this call: the
  /// trees the annotations point into. The check calls it with its own root
  /// and with each inserted mission's result.
  void keepTree(std::shared_ptr<const void> owner);

  /// The annotations in the order of attachment.
  const std::vector<SmartPtr>& smarts() const { return smarts_; }

  /// The innermost annotation at a 0-based line and UTF-16 column (the
  /// editor's position): the shortest range holding the character, the first
  /// attached among equal lengths. None past the last line. A column beyond
  /// the line's end points at its line break (or the end of the text).
  SmartPtr findSmartByIndex(int32_t line, int32_t column) const;

  /// Equality, hash and printed form cover text, filename and location, not
  /// the annotations.
  bool operator==(const OrvalinSource& o) const { return *file_ == *o.file_; }
  size_t hash() const;
  /// OrvalinSource(text,filename,None) or ...,Some(RootUriAndSourceUri(root,source)))
  std::string toString() const;

 private:
  bool annotates_ = true;
  std::vector<SmartPtr> smarts_;
  /// The owners of the trees the annotations point into, shared with them.
  /// Nothing in a tree owns this list (see Smart::keepTrees).
  struct TreeOwners {
    std::vector<std::shared_ptr<const void>> owners;
  };
  std::shared_ptr<TreeOwners> trees_ = std::make_shared<TreeOwners>();
};

/// Sources are shared: the check attaches annotations to the very record that
/// a compile result keeps.
using OrvalinSourcePtr = std::shared_ptr<dsl::OrvalinSource>;

inline OrvalinSourcePtr makeSource(std::string text, std::string filename,
                                   std::optional<RootUriAndSourceUri> rusuOpt = std::nullopt,
                                   std::string lead = {}) {
  return std::make_shared<OrvalinSource>(std::move(text), std::move(filename), std::move(rusuOpt),
                                         std::move(lead));
}

}  // namespace orvalin::dsl
