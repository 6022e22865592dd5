#pragma once
// The interface every source annotation implements (the records are in
// Smart.h). Equality is by kind and declared fields, never by owning source.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/SourceText.h"
#include "core/dsl/OrvalinSource.h"
#include "core/parsing/Ast.h"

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
};

}  // namespace orvalin::dsl
