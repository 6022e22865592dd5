#pragma once
// The interface every source annotation implements (the records are in
// Smart.h). Equality is by kind and declared fields, never by owning source.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/dsl/OrvalinSource.h"
#include "core/parsing/ast/Ast.h"
#include "core/source/SourceText.h"

namespace orvalin::dsl {

class Smart {
 public:
  enum class Kind {
    Keyword,
    MissionElem,
    Behavior,
    BehaviorSetting,
    DefineArg,
    WithDefinition,
    ExternalDef,
    Insert,
    Unit,
    Base,
    Terminal,
  };

  virtual ~Smart() = default;
  virtual Kind kind() const = 0;
  /// "SmartKeyword", ...
  std::string_view kindName() const;

  /// The syntax-tree node the annotation covers. Null for SmartDefineArg,
  /// which keeps copies of its definition instead of the node (the node holds
  /// the annotation through its symbol entry).
  virtual const ast::AstNode* astNode() const = 0;
  /// The hover text (Markdown).
  virtual std::string getMarkdown() const;
  /// The kind-specific first part of the default hover text.
  virtual std::optional<std::string> markdownPreamble() const { return std::nullopt; }
  /// The annotation's UTF-16 range in the owning source's text.
  virtual SourceIndexRange sir() const;
  /// The characters of `text` in the range, cut at the text's bounds; empty
  /// for an empty or inverted range.
  std::string getSourceChunk(const core::SourceText& text) const;

  /// The owning source; "requirement failed" before attachment.
  const SourceContent& getOrvalinSource() const;
  bool attached() const { return source_ != nullptr; }
  /// Sets the owning source; called only by OrvalinSource::addSmart.
  void setOrvalinSource(std::shared_ptr<const SourceContent> source) { source_ = std::move(source); }
  /// Keeps the trees the annotation's handles and tokens point into; set by
  /// OrvalinSource::addSmart. A definition annotation keeps none: it holds
  /// copies and is reachable from the tree itself (a symbol entry), so owning
  /// the tree there would be a cycle.
  void keepTrees(std::shared_ptr<const void> trees) { trees_ = std::move(trees); }

  bool operator==(const Smart& o) const { return kind() == o.kind() && sameFields(o); }
  virtual size_t hash() const = 0;
  /// Kind(fields...)
  virtual std::string toString() const = 0;

 protected:
  Smart() = default;
  /// `o` has the same kind.
  virtual bool sameFields(const Smart& o) const = 0;
  /// The default composition: preamble and line break when there is one, then
  /// the code block of the source chunk when it is not empty.
  std::string defaultMarkdown() const;

 private:
  std::shared_ptr<const SourceContent> source_;
  std::shared_ptr<const void> trees_;
};

}  // namespace orvalin::dsl
