#pragma once
// One open document: its URI as the editor sent it, the text and version of
// its last compile, and that compile's record. Callers hold the compile lock
// for every call.
#include <functional>
#include <optional>
#include <string>

#include "core/source/Position.h"
#include "lsp/Endpoint.h"
#include "lsp/server/OVCompiler.h"
#include "lsp/server/Params.h"

namespace orvalin::ast {
struct OrvalinTopLevel;
}

namespace orvalin::dsl {
class SmartWithDefinition;
}

namespace orvalin::lsp {

/// A half-open stretch of UTF-16 offsets into a source text.
struct IndexRange {
  int32_t index = 0;
  int32_t indexLim = 0;
};

/// The canonical text of a parsed source.
using Formatter = std::function<std::string(const dsl::OrvalinSource&, const ast::OrvalinTopLevel&)>;

class UriHandler {
 public:
  explicit UriHandler(std::string uri) : uri_(std::move(uri)) {}

  const std::string& uri() const { return uri_; }
  int32_t version() const { return version_; }
  const std::string& text() const { return text_; }
  const std::optional<OVCompileResult>& ovCompileResultOpt() const { return ovCompileResultOpt_; }

  /// Stores the text and version, compiles and publishes, writes the XML
  /// while the switch is on and the compile succeeded, keeps the result.
  void compile(std::string text, int32_t version);

  /// The completion items for `params` (CompletionParams), from the text and
  /// latest result read together under the caller's lock.
  Json getCompletionItems(const Json& params) const;
  std::optional<Json> getHover(params::Position position) const;
  std::optional<Json> getLocation(params::Position position) const;
  /// The outline's root symbol; none without a parse tree.
  std::optional<Json> getDocumentSymbol() const;
  /// The edit replacing the whole text by its canonical layout; none when
  /// there is no formatter, no result, a syntax error, or the formatted
  /// text does not parse.
  std::optional<Json> formatSource(const Formatter& formatter) const;

  static Json rangeFrom1basedPositions(core::Position start, core::Position end);
  static Json getRange(const std::string& text, IndexRange sir);
  static Json getFullRange(const std::string& text);
  static std::string getChunk(const std::string& text, IndexRange sir);
  static Json simpleRange();
  /// `sourceUri`, or its place under the checkout's "Missions" folder when
  /// only that exists; always a file URI.
  static std::string adjustSourceUri(const std::string& sourceUri);
  /// The URI of the XML written beside a document: ".ox" replaces the
  /// extension of the last path segment, or is appended.
  static std::string xmlTargetUri(const std::string& uri);
  /// The outline of a tree whose source text is `text`.
  static Json doGetDocumentSymbol(const std::string& text, const ast::OrvalinTopLevel& top);

 private:
  /// The definition of a mission symbol's use, or the use itself.
  Json definitionOf(const dsl::SmartWithDefinition& use) const;

  std::string uri_;
  int32_t version_ = 0;
  std::string text_;
  std::optional<OVCompileResult> ovCompileResultOpt_;
  /// The editor has been told that this document's XML is not written.
  bool toldXmlReplacesSource_ = false;
};

}  // namespace orvalin::lsp
