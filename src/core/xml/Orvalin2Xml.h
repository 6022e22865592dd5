#pragma once
// The mission XML generator: the text of the mission XML document of a
// syntax tree that passed the semantic check, written for the vehicle's
// onboard Kelvane framework.
//
// `apply` writes the document in one pass into one buffer (XmlStreamWriter);
// this class holds what that pass shares: the tree, the header, the element
// names noted so far, the unit names looked up, and the text helpers.
//
// Whatever the source holds, the text is well-formed, namespace-valid XML:
// text and attribute values are escaped, every prefix written is declared,
// and what XML cannot carry (test code with "--", characters XML forbids)
// stops the generation with a GenerationError instead.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/ast/Ast.h"

namespace orvalin::xml {

/// A tree the generator cannot write. `index` is the source offset (UTF-16)
/// of the token at fault, when there is one.
class GenerationError : public std::runtime_error {
 public:
  GenerationError(const std::string& errCode, const std::string& message,
                  std::optional<int32_t> index = std::nullopt)
      : std::runtime_error(message), errCode_(errCode), index_(index) {}
  const std::string& errCode() const { return errCode_; }
  std::optional<int32_t> index() const { return index_; }
  /// For a character XML cannot carry: its bytes as the document held them,
  /// so that a caller with the source text can point at it there.
  const std::string& offendingBytes() const { return offendingBytes_; }
  GenerationError& withOffendingBytes(std::string bytes) {
    offendingBytes_ = std::move(bytes);
    return *this;
  }

 private:
  std::string errCode_;
  std::optional<int32_t> index_;
  std::string offendingBytes_;
};

/// Where a document goes as it is written, in order.
class XmlSink {
 public:
  virtual ~XmlSink() = default;
  virtual void write(std::string_view text) = 0;
  /// Writes the first `n` characters of `buffer`. A sink that keeps what it
  /// is given may take the string itself instead of copying it, and give
  /// back another to fill next: its size and characters mean nothing.
  virtual void handOver(std::string& buffer, size_t n) { write(std::string_view(buffer).substr(0, n)); }
  /// Forgets everything written so far.
  virtual void restart() = 0;
};

class Orvalin2Xml {
 public:
  /// The fixed scheme and host of the server that publishes the framework's
  /// schemas (no trailing "/").
  static constexpr std::string_view kSchemaServer = "https://schemas.skarvo.org";

  /// The document of a checked tree. Throws GenerationError.
  static std::string apply(const ast::OrvalinTopLevel& top, bool withBanner);
  /// The same document written to `sink` as it is made, about `flushBytes`
  /// at a time, so that it is never held whole. After a GenerationError the
  /// sink holds part of a document, which the caller discards.
  static void applyTo(const ast::OrvalinTopLevel& top, bool withBanner, XmlSink& sink,
                      size_t flushBytes = size_t(1) << 20);

  // ---- text helpers ---------------------------------------------------------
  /// The comment block of the comments in `whitespace` (the blanks before a
  /// token): "" or text ending with a line feed.
  static std::string doComments(std::string_view whitespace);
  /// Text content: "<", ">" and every "&" that does not start a character or
  /// entity reference escaped.
  static std::string escapeString(std::string_view text);
  /// Element content that is one value (a string, a name), not lines of
  /// text: as escapeString, and line feeds and carriage returns as
  /// character references.
  static std::string escapeValue(std::string_view text);
  /// An attribute value: as escapeValue, and `"` and tabs too.
  static std::string escapeAttr(std::string_view text);
  /// One margin pass: a line whose first character above the blank is "|"
  /// loses everything up to and including it.
  static std::string margin(std::string_view text);
  /// True when every character of `text` is one XML can carry (well-formed
  /// UTF-8, a code point XML allows).
  static bool xmlCarries(std::string_view text);
  /// The first character of `text` XML cannot carry, as the error that
  /// reports it; none when there is none.
  static std::optional<GenerationError> forbiddenIn(std::string_view text);
  /// A name without ":" that XML accepts as an element or prefix name.
  static bool isNCName(std::string_view name);
  /// A prefix a document may declare: an NCName other than "xml" and "xmlns".
  static bool declarablePrefix(std::string_view prefix);
  /// A run of digits without its leading zeros ("0" stays "0").
  static std::string decimalIndex(std::string_view digits);
  /// The text of a description element (between its tags, not yet
  /// indented): its own margin pass done, escaped, and no line left that
  /// begins with "|". "" for an empty description.
  static std::string descriptionBody(const ast::Terminal& description);
  /// The test code's comment block ("<!--" to "-->", each line ended by a
  /// line feed). Throws GenerationError for "--".
  static std::string testCodeText(const ast::TestCode& testCode);
  /// The element of an operator of a chain, of a comparison, of a unary
  /// operator, whatever the case of its letters; "" for none.
  static std::string_view arithTag(std::string_view op);
  static std::string_view relTag(std::string_view op);
  static std::string_view unaryTag(std::string_view op);

  Orvalin2Xml(const ast::OrvalinTopLevel& top, bool withBanner) : top_(top), withBanner_(withBanner) {}
  const ast::OrvalinTopLevel& top() const { return top_; }

  /// The index of the macro iteration being written.
  int32_t macroIndex = 0;

  /// The namespace prefixes the header declares, sorted; `log`: reported at
  /// debug level.
  std::vector<std::string> usedPrefixes(bool log = true) const;
  /// The document's header (up to the root's start tag and its line feed),
  /// declaring `prefixes`, as the final document holds it.
  std::string header(const ast::Terminal& kw, std::string_view tag, std::optional<std::string_view> id,
                     const std::vector<std::string>& prefixes) const;

  /// Records an element name about to be written: its prefix, if any, is
  /// declared. A name XML cannot carry is a GenerationError at `index`.
  void noteElementName(std::string_view name, std::optional<int32_t> index = std::nullopt);
  /// The proper name of a unit as the source names it.
  std::string unitsToString(std::string_view unitName);

 private:
  const ast::OrvalinTopLevel& top_;
  bool withBanner_;
  /// Prefixes of the element names written so far ("Units" included).
  std::set<std::string, std::less<>> writtenPrefixes_;
  /// The prefix recorded last: names in a row mostly share one.
  std::string lastPrefix_;

  // ---- look-ups kept for the whole document, by name id -------------------
  /// Proper unit names already looked up (and warned about), by the id of
  /// the name as written; names::kAbsent where none was.
  std::vector<units::NameId> properUnitNames_;
  /// By name id: the element name was found writable (and its prefix noted).
  std::vector<uint8_t> writableNames_;
};

/// `a == b`, without a library call for the short names compared by the
/// thousand: two loads of each that may overlap.
inline bool sameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  auto same = [&](size_t at, auto word) {
    std::memcpy(&word, a.data() + at, sizeof word);
    decltype(word) other;
    std::memcpy(&other, b.data() + at, sizeof word);
    return word == other;
  };
  if (n >= 8 && n <= 16) return same(0, uint64_t()) && same(n - 8, uint64_t());
  if (n >= 4 && n < 8) return same(0, uint32_t()) && same(n - 4, uint32_t());
  if (n < 4) return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  return a == b;
}

}  // namespace orvalin::xml
