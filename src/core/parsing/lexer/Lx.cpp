#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/cutil/Text.h"

namespace orvalin::lx {

using peg::P;
using peg::Unit;

namespace {

// Ascending by character code; the failure label of `Keyword` lists them in
// this order.
constexpr std::array<std::string_view, 40> kReserved = {
    "abs",        "aggregate",    "and",         "arguments", "assign",      "behavior", "break", "call",
    "called",     "customUri",    "destination", "elapsed",   "elapsed_",    "false",    "if",    "in",
    "insert",     "isNaN",        "macro",       "mission",   "mod",         "not",      "or",    "output",
    "preemptive", "priorityHere", "readData",    "readDatum", "redefineArg", "repeat",   "run",   "sendData",
    "service",    "set",          "syslog",      "test_code", "true",        "valgrind", "when",  "while"};
constexpr size_t kLongestReserved = 12;

std::string keywordLabel() {
  std::string out = "(";
  for (size_t i = 0; i < kReserved.size(); ++i) {
    if (i > 0) out += " | ";
    out += peg::literalize(kReserved[i]);
  }
  out += ')';
  return out;
}

using ws::runOf;

P<Unit> d(const P<std::string>& p) { return peg::drop(p); }

// ---- quiet-run steps -----------------------------------------------------------
// Each token rule below is spelled out from the character classes for its
// trace and expected items, and taken in the quiet first run by one of these
// loops instead: the same text, value and failure offset (tests compare them).

using peg::QuickResult;

bool isLetterByte(char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool isDigitByte(char b) { return b >= '0' && b <= '9'; }

/// A byte class as a table: ASCII letters and digits when asked, and `more`.
struct ByteClass {
  std::array<bool, 256> in{};
  constexpr ByteClass(bool letters, bool digits, std::string_view more) {
    for (int b = 0; b < 256; ++b)
      in[b] =
          (letters && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) || (digits && b >= '0' && b <= '9');
    for (char m : more) in[static_cast<unsigned char>(m)] = true;
  }
  constexpr bool operator()(char b) const { return in[static_cast<unsigned char>(b)]; }
};
constexpr ByteClass kIdentFirst{true, false, "_$"};
constexpr ByteClass kIdentMore{true, true, "_.$"};
constexpr ByteClass kUnitFirst{true, false, "%1"};
constexpr ByteClass kUnitMore{true, true, "_/-"};
constexpr ByteClass kBehaviorIdChar{true, true, "_:"};
constexpr ByteClass kFilenameChar{true, true, "_/."};
constexpr ByteClass kDollarIdChar{true, false, "_"};

/// The reserved words by first character, with the lengths that occur for
/// each first character as bits.
struct ReservedTable {
  static constexpr size_t kPerFirst = 8;
  std::array<uint16_t, 128> lengths{};
  std::array<std::array<std::string_view, kPerFirst>, 128> words{};
  std::array<uint8_t, 128> count{};
  constexpr ReservedTable() {
    for (std::string_view w : kReserved) {
      const auto b = static_cast<unsigned char>(w[0]);
      lengths[b] = static_cast<uint16_t>(lengths[b] | (1u << w.size()));
      words[b][count[b]++] = w;
    }
  }
};
constexpr ReservedTable kReservedTable;

/// Whether the `len` bytes at `p` (a whole run of identifier characters)
/// are a reserved word.
bool isReservedRun(const char* p, size_t len) {
  const ReservedTable& table = kReservedTable;
  // Most runs are no reserved word: the first character and the length
  // rule nearly all of them out before any comparison.
  if (len == 0 || len > kLongestReserved) return false;
  const auto b0 = static_cast<unsigned char>(p[0]);
  if (b0 >= 128 || ((table.lengths[b0] >> len) & 1u) == 0) return false;
  for (size_t i = 0; i < table.count[b0]; ++i) {
    const std::string_view w = table.words[b0][i];
    if (w.size() != len) continue;
    size_t k = 1;
    while (k < len && w[k] == p[k]) ++k;
    if (k == len) return true;
  }
  return false;
}

/// What `Keyword` matches at pos: the run of identifier characters there is a
/// reserved word.
bool atReservedWord(std::string_view in, size_t pos) {
  if (pos >= in.size()) return false;
  const auto b0 = static_cast<unsigned char>(in[pos]);
  if (b0 >= 128 || kReservedTable.lengths[b0] == 0) return false;
  const size_t limit = std::min(in.size(), pos + kLongestReserved + 1);
  size_t q = pos + 1;
  while (q < limit && isIdCharByte(in[q])) ++q;
  return isReservedRun(in.data() + pos, q - pos);
}

template <class Pred> size_t runWhile(std::string_view in, size_t p, Pred pred) {
  while (p < in.size() && pred(in[p])) ++p;
  return p;
}

QuickResult matched(std::string_view in, size_t pos, size_t end, std::string* out) {
  if (out != nullptr) out->assign(in.data() + pos, end - pos);
  return QuickResult{QuickResult::Match, end};
}
QuickResult failedAt(size_t pos) { return QuickResult{QuickResult::NoMatch, pos}; }

/// The character an escape letter stands for in a quoted string (0: none).
char escapeOf(char letterByte) {
  switch (letterByte) {
    case 'b':
      return '\b';
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'f':
      return '\f';
    case 'r':
      return '\r';
    case '\'':
    case '\\':
    case '"':
      return letterByte;
    default:
      return 0;
  }
}

/// What `identifier` reads at pos: one scan for the name, whose run of
/// identifier characters (up to a "$") must be no reserved word.
QuickResult identifierAt(std::string_view in, size_t pos, std::string* out) {
  if (pos >= in.size() || !kIdentFirst(in[pos])) return failedAt(pos);
  // The identifier characters are the name's own but "$": their run up to
  // the first "$" must be no reserved word.
  size_t q = pos + 1;
  while (q < in.size() && isIdCharByte(in[q])) ++q;
  const size_t idRun = in[pos] == '$' ? 0 : q - pos;
  while (q < in.size() && kIdentMore(in[q])) ++q;
  if (isReservedRun(in.data() + pos, idRun)) return failedAt(pos);
  return matched(in, pos, q, out);
}

/// The quiet steps of the token rules, by rule node, for `quietStep`.
struct StepRegistry {
  std::mutex lock;
  std::vector<std::pair<const void*, QuietStep>> steps;
};
StepRegistry& stepRegistry() {
  static StepRegistry r;
  return r;
}

/// What `unitName` reads at pos: a unit name whose run of identifier
/// characters is no reserved word.
QuickResult unitNameAt(std::string_view in, size_t pos, std::string* out) {
  if (pos >= in.size() || !kUnitFirst(in[pos])) return failedAt(pos);
  size_t q = pos + 1;
  size_t idEnd = std::string_view::npos;  // the first character that is no identifier character
  for (; q < in.size() && kUnitMore(in[q]); ++q)
    if (idEnd == std::string_view::npos && !isIdCharByte(in[q])) idEnd = q;
  // The identifier characters may go on past the name (a "."): their whole
  // run must be no reserved word.
  if (idEnd == std::string_view::npos) idEnd = runWhile(in, q, isIdCharByte);
  if (isIdCharByte(in[pos]) && isReservedRun(in.data() + pos, idEnd - pos)) return failedAt(pos);
  return matched(in, pos, q, out);
}

template <class F> P<std::string> quick(const P<std::string>& composed, F step) {
  P<std::string> p = peg::shortcut(composed, step, peg::detail::levelsOf(composed.node()));
  if constexpr (std::is_convertible_v<F, QuietStep>) {
    StepRegistry& r = stepRegistry();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.steps.emplace_back(p.node(), static_cast<QuietStep>(step));
  }
  return p;
}

}  // namespace

const std::vector<std::string>& reservedWords() {
  static const std::vector<std::string> words(kReserved.begin(), kReserved.end());
  return words;
}

bool isReservedWord(std::string_view word) {
  return std::binary_search(kReserved.begin(), kReserved.end(), word);
}

const P<Unit>& Keyword() {
  // The longest identifier-character run decides: a reserved word followed by
  // an identifier character is no reserved word, and no shorter word is tried.
  static const P<Unit> word = peg::scan(
      [](std::string_view in, size_t pos) {
        size_t q = pos;
        while (q < in.size() && q - pos <= kLongestReserved && isIdCharByte(in[q])) ++q;
        const size_t len = q - pos;
        if (len <= kLongestReserved &&
            std::binary_search(kReserved.begin(), kReserved.end(), in.substr(pos, len)))
          return peg::ScanResult{peg::ScanResult::Match, q};
        return peg::ScanResult{peg::ScanResult::NoMatch, pos};
      },
      keywordLabel());
  // Behind a positive look-ahead the word list is the rule's message only,
  // never an expected item, also where the rule is used on its own.
  static const P<Unit> rule = peg::named("Keyword", peg::seq(peg::ahead(word), word));
  return rule;
}

// ---- character classes -------------------------------------------------------

const P<std::string>& lowercase() {
  static const P<std::string> rule = peg::named("lowercase", peg::capture(peg::charIn("a-z")));
  return rule;
}

const P<std::string>& uppercase() {
  static const P<std::string> rule = peg::named("uppercase", peg::capture(peg::charIn("A-Z")));
  return rule;
}

const P<std::string>& letter() {
  static const P<std::string> rule =
      peg::named("letter", peg::capture(peg::alt(d(lowercase()), d(uppercase()))));
  return rule;
}

const P<std::string>& digit() {
  static const P<std::string> rule = peg::named("digit", peg::capture(peg::charIn("0-9")));
  return rule;
}

const P<std::string>& idChar() {
  static const P<std::string> rule =
      peg::named("idChar", peg::capture(peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("."))));
  return rule;
}

// ---- identifiers -------------------------------------------------------------

const P<std::string>& identifier() {
  static const P<std::string> rule = [] {
    const P<Unit> first = peg::alt(d(letter()), peg::lit("_"), peg::lit("$"));
    const P<Unit> more = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("."), peg::lit("$"));
    return quick(peg::named("identifier", peg::capture(peg::seq(peg::notAhead(Keyword()), first,
                                                                runOf("a-zA-Z0-9_.$", more, 0)))),
                 identifierAt);
  }();
  return rule;
}

const P<std::string>& dollarId() {
  static const P<std::string> rule = [] {
    const P<Unit> item = peg::alt(d(letter()), peg::lit("_"));
    return quick(peg::named("dollarId", peg::capture(peg::seq(peg::lit("$"), runOf("a-zA-Z_", item, 1)))),
                 [](std::string_view in, size_t pos, std::string* out) {
                   if (pos >= in.size() || in[pos] != '$') return failedAt(pos);
                   const size_t end = runWhile(in, pos + 1, kDollarIdChar);
                   if (end == pos + 1) return failedAt(pos + 1);
                   return matched(in, pos, end, out);
                 });
  }();
  return rule;
}

const P<std::string>& string() {
  static const P<std::string> rule =
      quick(peg::named("string", peg::capture(runOf("a-zA-Z", d(letter()), 1))),
            [](std::string_view in, size_t pos, std::string* out) {
              const size_t end = runWhile(in, pos, isLetterByte);
              if (end == pos) return failedAt(pos);
              return matched(in, pos, end, out);
            });
  return rule;
}

const P<std::string>& behaviorId() {
  static const P<std::string> rule = [] {
    const P<Unit> item = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit(":"));
    return quick(peg::named("behaviorId",
                            peg::capture(peg::seq(peg::notAhead(Keyword()), runOf("a-zA-Z0-9_:", item, 1)))),
                 [](std::string_view in, size_t pos, std::string* out) {
                   if (atReservedWord(in, pos)) return failedAt(pos);
                   const size_t end = runWhile(in, pos, kBehaviorIdChar);
                   if (end == pos) return failedAt(pos);
                   return matched(in, pos, end, out);
                 });
  }();
  return rule;
}

const P<std::string>& filename4insert() {
  static const P<std::string> rule = [] {
    const P<Unit> item = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("/"), peg::lit("."));
    return quick(peg::named("filename4insert",
                            peg::capture(peg::seq(peg::notAhead(Keyword()), runOf("a-zA-Z0-9_/.", item, 1)))),
                 [](std::string_view in, size_t pos, std::string* out) {
                   if (atReservedWord(in, pos)) return failedAt(pos);
                   const size_t end = runWhile(in, pos, kFilenameChar);
                   if (end == pos) return failedAt(pos);
                   return matched(in, pos, end, out);
                 });
  }();
  return rule;
}

// ---- numbers and unit names --------------------------------------------------

const P<std::string>& digits() {
  static const P<std::string> rule = quick(peg::named("digits", peg::capture(runOf("0-9", d(digit()), 1))),
                                           [](std::string_view in, size_t pos, std::string* out) {
                                             const size_t end = runWhile(in, pos, isDigitByte);
                                             if (end == pos) return failedAt(pos);
                                             return matched(in, pos, end, out);
                                           });
  return rule;
}

const P<std::string>& dotDigits() {
  static const P<std::string> rule =
      peg::named("dotDigits", peg::capture(peg::seq(peg::lit("."), d(digits()))));
  return rule;
}

const P<std::string>& digitsDot() {
  static const P<std::string> rule =
      peg::named("digitsDot", peg::capture(peg::seq(d(digits()), peg::opt(d(dotDigits())))));
  return rule;
}

const P<std::string>& digits2() {
  static const P<std::string> rule =
      peg::named("digits2", peg::alt(peg::seq(peg::ahead(peg::lit(".")), dotDigits()), digitsDot()));
  return rule;
}

const P<std::string>& actualNumber() {
  // A sign that matched is kept: "-x" is no number, not "x" after a sign.
  static const P<std::string> rule = peg::named(
      "actualNumber", peg::capture(peg::seq(peg::opt(peg::alt(peg::lit("-"), peg::lit("+"))), d(digits2()))));
  return rule;
}

const P<std::string>& nan() {
  static const P<std::string> rule = peg::named(
      "nan",
      peg::map(peg::seq(peg::ilit("nan"), peg::notAhead(idChar())), [] { return std::string("NaN"); }));
  return rule;
}

const P<std::string>& number() {
  static const P<std::string> rule =
      quick(peg::named("number", peg::alt(actualNumber(), nan())),
            [](std::string_view in, size_t pos, std::string* out) {
              // An optional sign, then digits with an optional "." and digits, or
              // "." and digits.
              size_t p = pos;
              if (p < in.size() && (in[p] == '-' || in[p] == '+')) ++p;
              const size_t intEnd = runWhile(in, p, isDigitByte);
              size_t end = 0;
              if (intEnd > p) {
                end = intEnd;
                if (end + 1 < in.size() && in[end] == '.' && isDigitByte(in[end + 1]))
                  end = runWhile(in, end + 1, isDigitByte);
              } else if (p + 1 < in.size() && in[p] == '.' && isDigitByte(in[p + 1])) {
                end = runWhile(in, p + 1, isDigitByte);
              }
              if (end > 0) return matched(in, pos, end, out);
              // Else not-a-number in any letter case, not followed by an id character.
              if (in.size() - pos >= 3 && cutil::sameIgnoringCase(in.substr(pos, 3), "nan") &&
                  (pos + 3 == in.size() || !isIdCharByte(in[pos + 3]))) {
                if (out != nullptr) *out = "NaN";
                return QuickResult{QuickResult::Match, pos + 3};
              }
              return failedAt(pos);
            });
  return rule;
}

const P<std::string>& unitName() {
  static const P<std::string> rule = [] {
    const P<Unit> first = peg::alt(d(letter()), peg::lit("%"), peg::lit("1"));
    const P<Unit> more = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("/"), peg::lit("-"));
    return quick(peg::named("unitName", peg::capture(peg::seq(peg::notAhead(Keyword()), first,
                                                              runOf("a-zA-Z0-9_/\\-", more, 0)))),
                 unitNameAt);
  }();
  return rule;
}

// ---- quoted strings ----------------------------------------------------------

const P<std::string>& escapedChar() {
  static const P<std::string> rule = peg::named(
      "escapedChar", peg::map(peg::seq(peg::lit("\\"), peg::capture(peg::charIn("btnfr'\\\\\\\\\\\""))),
                              [](std::string&& letterText) {
                                switch (letterText[0]) {
                                  case 'b':
                                    return std::string("\b");
                                  case 't':
                                    return std::string("\t");
                                  case 'n':
                                    return std::string("\n");
                                  case 'f':
                                    return std::string("\f");
                                  case 'r':
                                    return std::string("\r");
                                  default:
                                    return letterText;  // ' \ " stand for themselves
                                }
                              }));
  return rule;
}

const P<std::string>& escapedChars() {
  static const P<std::string> rule =
      peg::named("escapedChars", peg::map(peg::rep1(escapedChar()), [](std::vector<std::string>&& v) {
                   std::string out;
                   for (const std::string& s : v) out += s;
                   return out;
                 }));
  return rule;
}

const P<std::string>& otherChars() {
  static const P<std::string> rule = peg::named(
      "otherChars",
      peg::capture(peg::charsWhile([](char32_t c) { return c != U'\n' && c != U'\\' && c != U'"'; }, 1)));
  return rule;
}

const P<std::string>& piece() {
  static const P<std::string> rule = peg::named("piece", peg::alt(escapedChars(), otherChars()));
  return rule;
}

const P<std::string>& quotedId() {
  static const P<std::string> rule =
      quick(peg::named("quotedId", peg::map(peg::seq(peg::lit("\""), peg::rep(piece()), peg::lit("\"")),
                                            [](std::vector<std::string>&& pieces) {
                                              size_t n = 2;
                                              for (const std::string& s : pieces) n += s.size();
                                              std::string out;
                                              out.reserve(n);
                                              out += '"';
                                              for (const std::string& s : pieces) out += s;
                                              out += '"';
                                              return out;
                                            })),
            [](std::string_view in, size_t pos, std::string* out) {
              if (pos >= in.size() || in[pos] != '"') return failedAt(pos);
              // Only a whole string is read here; one that ends badly is left to
              // the rules, which know where it fails. Most strings hold no
              // escape: their value is the text as written.
              size_t p = pos + 1;
              bool escapes = false;
              while (p < in.size()) {
                const auto b = static_cast<unsigned char>(in[p]);
                if (b == '"') break;
                if (b == '\\') {
                  if (p + 1 >= in.size() || escapeOf(in[p + 1]) == 0)
                    return QuickResult{QuickResult::Defer, pos};
                  escapes = true;
                  p += 2;
                  continue;
                }
                if (b == '\n') return QuickResult{QuickResult::Defer, pos};
                if (b < 0x80) {
                  ++p;
                  continue;
                }
                size_t len = 1;
                const char32_t ch = peg::detail::decodeAt(in.data(), in.size(), p, len);
                if (ch == U'\n' || ch == U'\\' || ch == U'"') return QuickResult{QuickResult::Defer, pos};
                p += len;
              }
              if (p >= in.size()) return QuickResult{QuickResult::Defer, pos};
              const size_t end = p + 1;
              if (out == nullptr) return QuickResult{QuickResult::Match, end};
              if (!escapes) return matched(in, pos, end, out);
              std::string value;
              value.reserve(end - pos);
              for (size_t q = pos; q < end; ++q) {
                if (in[q] == '\\') {  // always followed by its escape letter here
                  value += escapeOf(in[q + 1]);
                  ++q;
                } else {
                  value += in[q];
                }
              }
              *out = std::move(value);
              return QuickResult{QuickResult::Match, end};
            });
  return rule;
}

// ---- long strings ------------------------------------------------------------

const P<Unit>& escapeSeq() {
  static const P<Unit> rule = peg::named("escapeSeq", peg::seq(peg::lit("\\"), peg::anyChar()));
  return rule;
}

namespace {

/// The quiet-run step of a long string delimited by three `quote`s.
QuickResult longStep(char quote, std::string_view in, size_t pos, std::string* out) {
  const auto atDelim = [&](size_t p) {
    return in.size() - p >= 3 && in[p] == quote && in[p + 1] == quote && in[p + 2] == quote;
  };
  if (!atDelim(pos)) return failedAt(pos);
  size_t p = pos + 3;
  while (p < in.size()) {
    const auto b = static_cast<unsigned char>(in[p]);
    if (b == static_cast<unsigned char>(quote)) {
      if (atDelim(p)) return matched(in, pos, p + 3, out);
      ++p;  // a quote that begins no delimiter
    } else if (b == '\\') {
      if (p + 1 >= in.size()) break;  // an escape takes one character more
      size_t len = 1;
      peg::detail::decodeAt(in.data(), in.size(), p + 1, len);
      p += 1 + len;
    } else if (b < 0x80) {
      ++p;
    } else {
      size_t len = 1;
      const char32_t ch = peg::detail::decodeAt(in.data(), in.size(), p, len);
      if (ch == U'\\' || ch == char32_t(quote)) break;  // decoded to one (not well-formed text)
      p += len;
    }
  }
  // Unterminated: the rules know where it fails.
  return QuickResult{QuickResult::Defer, pos};
}

struct LongForm {
  P<Unit> chars;
  P<Unit> item;
  P<std::string> whole;
};

LongForm makeLongForm(char quote) {
  const std::string delim(3, quote);
  LongForm f;
  f.chars =
      peg::named("longStringChar",
                 peg::charsWhile([quote](char32_t c) { return c != U'\\' && c != char32_t(quote); }, 1));
  f.item = peg::named("longStringItem", peg::alt(f.chars, escapeSeq(),
                                                 peg::seq(peg::notAhead(peg::lit(delim)),
                                                          peg::lit(std::string_view(&delim[0], 1)))));
  f.whole = quick(
      peg::named("longString0", peg::capture(peg::seq(peg::lit(delim), peg::rep(f.item), peg::lit(delim)))),
      [quote](std::string_view in, size_t pos, std::string* out) { return longStep(quote, in, pos, out); });
  return f;
}

const LongForm& longForm(std::string_view delim) {
  static const LongForm apostrophes = makeLongForm('\'');
  static const LongForm quotes = makeLongForm('"');
  if (delim == "'''") return apostrophes;
  if (delim == "\"\"\"") return quotes;
  throw std::invalid_argument("lx: a long string is delimited by ''' or \"\"\"");
}

}  // namespace

const P<std::string>& longString0(std::string_view delim) { return longForm(delim).whole; }
const P<Unit>& longStringItem(std::string_view delim) { return longForm(delim).item; }
const P<Unit>& longStringChar(std::string_view delim) { return longForm(delim).chars; }

const P<std::string>& longString() {
  static const P<std::string> rule =
      quick(peg::named("longString", peg::alt(longString0("'''"), longString0("\"\"\""))),
            [](std::string_view in, size_t pos, std::string* out) {
              if (pos < in.size() && (in[pos] == '\'' || in[pos] == '"'))
                return longStep(in[pos], in, pos, out);
              return failedAt(pos);
            });
  return rule;
}

QuietStep quietStep(const P<std::string>& rule) {
  StepRegistry& r = stepRegistry();
  const std::lock_guard<std::mutex> hold(r.lock);
  for (const auto& [node, step] : r.steps)
    if (node == static_cast<const void*>(rule.node())) return step;
  return nullptr;
}

ValueIsText valueIsTextTest(const P<std::string>& rule) {
  if (rule.node() == number().node())
    return [](std::string_view read) {
      return read.size() != 3 || cutil::lower(read[0]) != 'n' || read == "NaN";
    };
  if (rule.node() == quotedId().node())
    return [](std::string_view read) { return read.find('\\') == std::string_view::npos; };
  return nullptr;
}

bool yieldsItsText(const P<std::string>& rule) {
  static const std::array<const void*, 10> verbatim = {
      identifier().node(),         dollarId().node(),        string().node(),
      behaviorId().node(),         filename4insert().node(), digits().node(),
      unitName().node(),           longString().node(),      longString0("'''").node(),
      longString0("\"\"\"").node()};
  return std::find(verbatim.begin(), verbatim.end(), static_cast<const void*>(rule.node())) != verbatim.end();
}

}  // namespace orvalin::lx
