/*
 * Builds the lexical rules for reserved words, character classes, identifiers, numbers and strings
 * out of peg combinators. The rules live in function-local statics, so a first call also builds
 * the rules it refers to, and those references must stay free of cycles. Small rules are dropped
 * to Unit inside larger ones, and the enclosing capture takes the matched text once. Name rules
 * that pass Keyword() as `notAt` give way to reserved words. Numbers and delimited strings pair a
 * grammar rule with a second description of the same text, and the two must agree.
 */
#include "core/parsing/lexer/Lx.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/cutil/Text.h"
#include "core/parsing/peg/CharRun.h"
#include "core/parsing/peg/Delimited.h"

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

// Drops the text of `p`, so that it can stand beside Unit rules such as peg::lit in one
// alternative.
P<Unit> d(const P<std::string>& p) { return peg::drop(p); }

/// The byte an escape begins with, in quoted and long strings.
constexpr char kEscape = '\\';
/// The letters that may follow it in a quoted string (a class for
/// `charIn`), and what those that do not stand for themselves stand for:
/// each letter followed by its character.
constexpr std::string_view kEscapeLetters = "btnfr'\\\\\\\\\\\"";
// Read in steps of two, so the length must stay even. A letter missing here, such as the
// apostrophe, stands for itself.
constexpr std::string_view kEscapeMeanings = "b\bt\tn\nf\fr\r";

// Shared by the escape table and escapedChar(), so both accept the same letters.
const P<Unit>& escapeLetter() {
  static const P<Unit> rule = peg::charIn(kEscapeLetters);
  return rule;
}

/// For each byte after the escape byte, the character the escape stands for
/// (0: none).
const std::shared_ptr<const std::array<char, 256>>& escapes() {
  static const std::shared_ptr<const std::array<char, 256>> table = [] {
    auto t = std::make_shared<std::array<char, 256>>();
    t->fill(0);
    const peg::ByteTable letters = peg::byteTableOf(escapeLetter());
    // Every accepted letter first stands for itself; the next loop then overwrites those with a
    // meaning of their own, so the order matters. For 'n' the entry is first 'n', then at i = 4 it
    // becomes a newline.
    for (unsigned b = 0; b < 256; ++b)
      if (letters[b]) (*t)[b] = static_cast<char>(b);
    for (size_t i = 0; i + 1 < kEscapeMeanings.size(); i += 2)
      (*t)[static_cast<unsigned char>(kEscapeMeanings[i])] = kEscapeMeanings[i + 1];
    return t;
  }();
  return table;
}

}  // namespace

// The same words as the Keyword rule, in the same order, since both read kReserved.
const std::vector<std::string>& reservedWords() {
  static const std::vector<std::string> words(kReserved.begin(), kReserved.end());
  return words;
}

// Asks the Keyword rule rather than a list of its own, so the two cannot drift apart.
bool isReservedWord(std::string_view word) { return peg::isWordOf(Keyword(), word); }

// "setting" is not refused for its "set", because the whole run counts. "elapsed_" needs its own
// entry beside "elapsed" for the same reason: the underscore belongs to the run.
const P<Unit>& Keyword() {
  // The longest identifier-character run decides: a reserved word followed by
  // an identifier character is no reserved word, and no shorter word is tried.
  static const P<Unit> rule = peg::wordList("Keyword", kReserved, idChar());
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

// Decides where a reserved word or "nan" ends. It includes "." but not "$", although identifier()
// accepts both after its first character.
const P<std::string>& idChar() {
  static const P<std::string> rule =
      peg::named("idChar", peg::capture(peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("."))));
  return rule;
}

// The table is built once from idChar(), so the byte test follows the rule. The cast keeps a byte
// above 127 from becoming a negative index where char is signed.
bool isIdCharByte(char b) {
  static const peg::ByteTable bytes = peg::byteTableOf(idChar());
  return bytes[static_cast<unsigned char>(b)];
}

// ---- identifiers -------------------------------------------------------------

const P<std::string>& identifier() {
  // The first character may not be a digit or ".", while later ones may: "a.b1" is one identifier,
  // and "1a" does not begin one.
  static const P<std::string> rule = peg::charRun(
      "identifier", {.notAt = Keyword(),
                     .first = peg::alt(d(letter()), peg::lit("_"), peg::lit("$")),
                     .more = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("."), peg::lit("$"))});
  return rule;
}

// Digits are not part of the name, and a lone "$" fails for want of one more character. No Keyword
// guard is needed, since no reserved word begins with "$".
const P<std::string>& dollarId() {
  static const P<std::string> rule = peg::charRun(
      "dollarId", {.first = peg::lit("$"), .more = peg::alt(d(letter()), peg::lit("_")), .min = 1});
  return rule;
}

// Letters only, with no Keyword guard, so a reserved word such as "set" matches too.
const P<std::string>& string() {
  static const P<std::string> rule = peg::charRun("string", {.more = d(letter()), .min = 1});
  return rule;
}

// The ":" allowed here is no idChar, so it ends a reserved word: a name starting with "set:" is
// refused, while "set_x" is accepted.
const P<std::string>& behaviorId() {
  static const P<std::string> rule =
      peg::charRun("behaviorId", {.notAt = Keyword(),
                                  .more = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit(":")),
                                  .min = 1});
  return rule;
}

// With no separate first class, a name may begin with a digit, "/" or ".". As "/" is no idChar, a
// path starting with "run/" is refused for its reserved word.
const P<std::string>& filename4insert() {
  static const P<std::string> rule =
      peg::charRun("filename4insert",
                   {.notAt = Keyword(),
                    .more = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("/"), peg::lit(".")),
                    .min = 1});
  return rule;
}

// ---- numbers and unit names --------------------------------------------------

const P<std::string>& digits() {
  static const P<std::string> rule = peg::charRun("digits", {.more = d(digit()), .min = 1});
  return rule;
}

const P<std::string>& dotDigits() {
  static const P<std::string> rule =
      peg::named("dotDigits", peg::capture(peg::seq(peg::lit("."), d(digits()))));
  return rule;
}

// The fraction is taken whole or not at all: in "1." only "1" matches and the "." is left for the
// next rule.
const P<std::string>& digitsDot() {
  static const P<std::string> rule =
      peg::named("digitsDot", peg::capture(peg::seq(d(digits()), peg::opt(d(dotDigits())))));
  return rule;
}

// Both branches already yield their text, so no capture is needed here. Text starting with "."
// takes the first branch, as in ".5".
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

// Any letter case matches, but the value is spelled "NaN" throughout. The look-ahead keeps a name
// such as "nancy" from being read as a number.
const P<std::string>& nan() {
  static const P<std::string> rule = peg::named(
      "nan",
      peg::map(peg::seq(peg::ilit("nan"), peg::notAhead(idChar())), [] { return std::string("NaN"); }));
  return rule;
}

// The named grammar rule and the function below it accept the same text and give the same value. A
// change to the form of numbers must be made in both.
const P<std::string>& number() {
  // Numbers are tried wherever an expression may begin: through the rules
  // in the quiet run, they would cost a fifth of a parse.
  static const P<std::string> rule = peg::handLexeme(
      peg::named("number", peg::alt(actualNumber(), nan())),
      [digitBytes = peg::byteTableOf(digit()), idBytes = peg::byteTableOf(idChar())](
          std::string_view in, size_t pos, std::string* out, bool& asRead) {
        // The bounds test comes first, so callers may ask about a position at or past the end of
        // the input.
        const auto isDigit = [&](size_t p) {
          return p < in.size() && digitBytes[static_cast<unsigned char>(in[p])];
        };
        const auto digitsFrom = [&](size_t p) {
          while (isDigit(p)) ++p;
          return p;
        };
        // An optional sign, then digits with an optional "." and digits, or
        // "." and digits.
        size_t p = pos;
        if (p < in.size() && (in[p] == '-' || in[p] == '+')) ++p;
        // Zero means that no number was found. A real match cannot end there, since it covers at
        // least one digit.
        size_t end = 0;
        if (isDigit(p)) {
          end = digitsFrom(p);
          // The "." counts only with a digit behind it: "12.5" ends at offset 4 from its start,
          // "12.x" at offset 2.
          if (end < in.size() && in[end] == '.' && isDigit(end + 1)) end = digitsFrom(end + 1);
        } else if (p < in.size() && in[p] == '.' && isDigit(p + 1)) {
          end = digitsFrom(p + 1);
        }
        if (end > 0) {
          // Copies from `pos`, not `p`, so a sign stays in the text.
          if (out != nullptr) out->assign(in.data() + pos, end - pos);
          asRead = true;
          // A match reports the position just past its last character.
          return peg::QuickResult{peg::QuickResult::Match, end};
        }
        // Else not-a-number in any letter case, not followed by an identifier character.
        if (in.size() - pos >= 3 && cutil::sameIgnoringCase(in.substr(pos, 3), "nan") &&
            (pos + 3 == in.size() || !idBytes[static_cast<unsigned char>(in[pos + 3])])) {
          if (out != nullptr) *out = "NaN";
          // The value is the input as read only if it was already spelled "NaN"; "nan" and "NAN"
          // were rewritten. A sign is not skipped here, so "-nan" is no number, as in the nan()
          // rule.
          asRead = in.substr(pos, 3) == "NaN";
          return peg::QuickResult{peg::QuickResult::Match, pos + 3};
        }
        return peg::QuickResult{peg::QuickResult::NoMatch, pos};
      },
      false);
  return rule;
}

// A unit may begin with "%" or "1", which allows "1/s", but with no other digit.
const P<std::string>& unitName() {
  static const P<std::string> rule = peg::charRun(
      "unitName", {.notAt = Keyword(),
                   .first = peg::alt(d(letter()), peg::lit("%"), peg::lit("1")),
                   .more = peg::alt(d(letter()), d(digit()), peg::lit("_"), peg::lit("/"), peg::lit("-"))});
  return rule;
}

// ---- quoted strings ----------------------------------------------------------

namespace {

/// A quoted string: on one line, its escapes decoded.
const peg::Delimited& quoted() {
  // In order: opening and closing delimiter, escape byte, escape meanings, and the characters that
  // may not occur inside. The newline in the last place keeps the string on one line.
  static const peg::Delimited q{"\"", "\"", kEscape, escapes(), "\n"};
  return q;
}

}  // namespace

const P<std::string>& escapedChar() {
  static const P<std::string> rule =
      peg::named("escapedChar",
                 peg::map(peg::seq(peg::lit(std::string(1, kEscape)), peg::capture(escapeLetter())),
                          [](std::string&& letterText) {
                            // The entry is never 0: the letter matched escapeLetter(), from which
                            // the table was filled.
                            return std::string(1, (*escapes())[static_cast<unsigned char>(letterText[0])]);
                          }));
  return rule;
}

const P<std::string>& escapedChars() {
  static const P<std::string> rule = peg::named(
      "escapedChars",
      peg::map(peg::rep1(escapedChar()), [](std::vector<std::string>&& v) { return cutil::join(v, ""); }));
  return rule;
}

const P<std::string>& otherChars() {
  static const P<std::string> rule = [] {
    // The closing and stopping characters come from quoted(), so this rule changes along with it.
    // The cast to unsigned char prevents sign extension when widening to char32_t.
    const char32_t close = static_cast<unsigned char>(quoted().close[0]);
    const char32_t stop = static_cast<unsigned char>(quoted().stops[0]);
    return peg::named(
        "otherChars",
        peg::capture(peg::charsWhile(
            [close, stop](char32_t c) { return c != stop && c != char32_t(kEscape) && c != close; }, 1)));
  }();
  return rule;
}

// Both alternatives consume at least one character, so a repetition of pieces ends. A newline or
// an unknown escape fits neither, and the string then fails for lack of its closing quote.
const P<std::string>& piece() {
  static const P<std::string> rule = peg::named("piece", peg::alt(escapedChars(), otherChars()));
  return rule;
}

const P<std::string>& quotedId() {
  static const P<std::string> rule = peg::delimited(
      peg::named("quotedId",
                 peg::map(peg::seq(peg::lit(quoted().open), peg::rep(piece()), peg::lit(quoted().close)),
                          [](std::vector<std::string>&& pieces) {
                            // The value keeps its outer quotes around decoded text, so an inner
                            // quote is no longer marked: `"a\"b"` yields `"a"b"`. The content is
                            // what lies between the first and the last character.
                            return quoted().open + cutil::join(pieces, "") + quoted().close;
                          })),
      quoted());
  return rule;
}

// ---- long strings ------------------------------------------------------------

const P<Unit>& escapeSeq() {
  static const P<Unit> rule =
      peg::named("escapeSeq", peg::seq(peg::lit(std::string(1, kEscape)), peg::anyChar()));
  return rule;
}

namespace {

// The rules for one kind of delimiter, kept together so that the item and character rules can also
// be reached on their own.
struct LongForm {
  P<Unit> chars;
  P<Unit> item;
  P<std::string> whole;
};

LongForm makeLongForm(char quote) {
  // Any one character follows the escape byte, and stays as written.
  const std::string delim(3, quote);
  LongForm f;
  f.chars = peg::named(
      "longStringChar",
      peg::charsWhile([quote](char32_t c) { return c != char32_t(kEscape) && c != char32_t(quote); }, 1));
  // A single quote character is ordinary text unless three stand in a row. In `'''a'b'''` the
  // middle apostrophe is an item. In `'''a''''` the string closes at the first three after "a",
  // and one apostrophe is left over.
  f.item = peg::named("longStringItem", peg::alt(f.chars, escapeSeq(),
                                                 peg::seq(peg::notAhead(peg::lit(delim)),
                                                          peg::lit(std::string_view(&delim[0], 1)))));
  // The value is the source text with its delimiters. Without an escape table nothing is decoded,
  // and the empty stop set lets the string run over several lines.
  f.whole = peg::delimited(
      peg::named("longString0", peg::capture(peg::seq(peg::lit(delim), peg::rep(f.item), peg::lit(delim)))),
      peg::Delimited{delim, delim, kEscape, nullptr, ""});
  return f;
}

// The first call builds both forms, whichever delimiter it names. Any other delimiter throws, and
// so do the three accessors below.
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

// The two delimiters differ in their first character, so at most one form can match at a given
// place.
const P<std::string>& longString() {
  static const P<std::string> rule =
      peg::lexemeChoice("longString", {longString0("'''"), longString0("\"\"\"")});
  return rule;
}

}  // namespace orvalin::lx
