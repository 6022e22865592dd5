#pragma once
// The mission XML generator: the text of the mission XML document of a
// syntax tree that passed the semantic check, written for the vehicle's
// onboard Kelvane framework.
//
// The document is written as text, element by element: each writer returns
// its element preceded by the comment block of its keyword and without a
// trailing line feed; bodies are indented four blanks per level; a final pass
// puts test code at the left margin and removes trailing blanks.
//
// `apply` writes most missions in one pass into one buffer (XmlStreamWriter);
// the writers here make the same text piece by piece, and write what that pass
// leaves to them.
//
// Whatever the source holds, the text is well-formed, namespace-valid XML:
// text and attribute values are escaped, every prefix written is declared,
// and what XML cannot carry (test code with "--", characters XML forbids)
// stops the generation with a GenerationError instead.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/cutil/FastHash.h"
#include "core/parsing/Ast.h"

namespace orvalin::dsl {
struct AstValidationInfo;
}  // namespace orvalin::dsl

namespace orvalin::xml {

/// `text` with every `from` replaced by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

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

  /// The document of a checked tree; `info` is accepted and not read. Throws
  /// GenerationError.
  static std::string apply(const ast::OrvalinTopLevel& top, const dsl::AstValidationInfo& info,
                           bool withBanner);
  /// The same without the check's information (tests, tools).
  static std::string apply(const ast::OrvalinTopLevel& top, bool withBanner);
  /// The same document written to `sink` as it is made, about `flushBytes`
  /// at a time, so that it is never held whole. After a GenerationError the
  /// sink holds part of a document.
  static void applyTo(const ast::OrvalinTopLevel& top, bool withBanner, XmlSink& sink,
                      size_t flushBytes = size_t(1) << 20);
  /// The same document made by the element writers below, piece by piece:
  /// what `apply` falls back on, and what tests compare its one pass with.
  static std::string applyPieceByPiece(const ast::OrvalinTopLevel& top, bool withBanner);

  // ---- text helpers, shared by every element writer -----------------------
  /// The comment block of the comments in front of a token: "" or text
  /// ending with a line feed.
  static std::string pre(const ast::Terminal& token);
  static std::string doComments(std::string_view whitespace);
  /// Trimmed (when asked), four blanks after every line feed.
  static std::string I(std::string_view text, bool trim);
  /// I, appended to `out`.
  static void appendIndented(std::string& out, std::string_view text, bool trim);
  /// `text` becomes head + I(text, true) + tail, in its own buffer.
  static void wrapIndented(std::string& text, std::string_view head, std::string_view tail);
  /// Text content: "<", ">" and every "&" that does not start a character or
  /// entity reference escaped.
  static std::string escapeString(std::string_view text);
  /// An attribute value: as escapeString, and `"` too.
  static std::string escapeAttr(std::string_view text);
  /// A quoted-string token as an attribute value: its quotes kept, the text
  /// between them escaped; backslash escapes stay as written.
  static std::string quotedAttr(std::string_view quotedToken);
  /// One margin pass: a line whose first character above the blank is "|"
  /// loses everything up to and including it.
  static std::string margin(std::string_view text);
  static std::string margin(std::string&& text);
  /// The final pass over the whole document.
  static std::string adjust(std::string_view text);
  /// The final pass done in place (it only ever shortens the text).
  static void adjustInPlace(std::string& text);
  /// True when every character of `text` is one XML can carry (well-formed
  /// UTF-8, a code point XML allows).
  static bool xmlCarries(std::string_view text);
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
  /// The test code as the XML comment it is written in, each line behind the
  /// marker of the final pass. Throws GenerationError for "--".
  static std::string testCodeBlock(const ast::TestCode& testCode);

  // ---- element writers ---------------------------------------------------
  std::string doMissionType(const ast::MissionType& mission);
  std::string doAggregateType(const ast::AggregateType& aggregate, bool isTop);
  std::string doAggregateMacro(const ast::AggregateMacro& macro);
  std::optional<std::string> doMaTypeChoicesOpt(std::span<const ast::Ptr<ast::MATypeChoice>> l);
  std::string doMaTypeChoices(std::span<const ast::Ptr<ast::MATypeChoice>> list);
  std::string doMaTypeChoice(const ast::MATypeChoice& choice);
  std::string doDescription(const ast::Terminal& description);
  std::string doTestCode(const ast::TestCode& testCode);

  std::string doExpression(const ast::Expression& e);
  std::string doIdExpression(const ast::IdExpression& id);
  std::string doQidOrIdExpression(const ast::QidOrIdExpression& q);
  std::string doCustomUriExpression(const ast::CustomUriExpression& c);
  std::string doArithExpression(const ast::ArithExpression& a);
  std::string doUnits(std::string_view unitName);
  /// The element of an operator of a chain, of a comparison, of a unary
  /// operator, whatever the case of its letters; "" for none.
  static std::string_view arithTag(std::string_view op);
  static std::string_view relTag(std::string_view op);
  static std::string_view unaryTag(std::string_view op);
  std::string unitsToString(std::string_view unitName);

  std::string doDefineArgs(std::string_view elementName, const ast::DefineArgs& section);

  std::string doAssignType(const ast::AssignType& assign);
  std::string doTouchType(const ast::TouchType& touch);
  std::string doCallType(const ast::CallType& call);

  std::string doBehavior(const ast::Behavior& behavior);
  std::string doSettingType(std::string_view behaviorId, const ast::SettingType& setting);
  std::string doRunInGroup(const ast::RunInGroup& runInGroup);
  std::string doRunInGroupChoice(const ast::RunInGroupChoice& choice);

  std::string doInsertType(const ast::InsertType& insert);
  std::string doInsertStatements(std::span<const ast::Ptr<ast::InsertStatement>> list);
  std::string doInsertStatement(const ast::InsertStatement& statement);

  std::string doReadDataType(const ast::ReadDataType& readData);
  std::string doReadDatum(const ast::ReadDatumType& readDatum);

  std::string doSendDataType(const ast::SendDataType& sendData);
  std::string doSyslogType(const ast::SyslogType& syslog);

  std::string doEndRunGroup(const ast::EndRunGroup& end);
  std::string doDescValueClauseType(std::string_view name, const ast::DescValueClauseType& c);
  std::string doTimeoutType(const ast::TimeoutType& timeout);

  /// The namespace prefixes the header declares, sorted; `log`: reported at
  /// debug level.
  std::vector<std::string> usedPrefixes(bool log = true) const;
  std::string createHeader(const ast::Terminal& kw, std::string_view tag,
                           std::optional<std::string_view> id);
  /// The header declaring `prefixes`.
  std::string headerWith(const ast::Terminal& kw, std::string_view tag,
                         std::optional<std::string_view> id,
                         const std::vector<std::string>& prefixes) const;

  Orvalin2Xml(const ast::OrvalinTopLevel& top, bool withBanner) : top_(top), withBanner_(withBanner) {}
  const ast::OrvalinTopLevel& top() const { return top_; }

  int32_t macroIndex = 0;

  /// Records an element name about to be written: its prefix, if any, is
  /// declared. A name XML cannot carry is a GenerationError at `index`.
  void noteElementName(std::string_view name, std::optional<int32_t> index = std::nullopt);

 private:
  /// An element name as written (noteElementName).
  std::string elementName(std::string_view name, std::optional<int32_t> index = std::nullopt);
  std::string rootElement();
  /// The final pass and the check for characters XML cannot carry.
  static std::string finish(std::string doc);

  const ast::OrvalinTopLevel& top_;
  bool withBanner_;
  /// Prefixes of the element names written so far ("Units" included).
  std::set<std::string, std::less<>> writtenPrefixes_;
  /// The prefix recorded last: names in a row mostly share one.
  std::string lastPrefix_;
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

// Token texts go through these, whatever form the tree keeps them in.
template <class T>
std::string_view lex(const T& t) {
  if constexpr (requires { t.lexeme(); }) return t.lexeme();
  else return t.lexeme;
}
template <class T>
std::string_view preWsOf(const T& t) {
  if constexpr (requires { t.preWs(); }) return t.preWs();
  else return t.preWs;
}
template <class T>
std::string_view postWsOf(const T& t) {
  if constexpr (requires { t.postWs(); }) return t.postWs();
  else return t.postWs;
}

}  // namespace orvalin::xml
