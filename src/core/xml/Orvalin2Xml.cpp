// The generator entry, the document header, the element names and unit
// names written, and the text helpers of the one-pass writer.
#include "core/xml/Orvalin2Xml.h"

#include <algorithm>
#include <array>

#include "core/cutil/FastHash.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/info/BaseInfo.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/source/ByteScan.h"
#include "core/xml/XmlStreamWriter.h"

namespace orvalin::xml {

namespace {

// These six bytes are what doComments steps over to find a "#" behind the indentation of a line.
bool isRegexSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Below 0x20 only tab, "\n" and "\r" pass; the surrogates 0xD800 to 0xDFFF and the values 0xFFFE
// and 0xFFFF fall in the gaps between the ranges.
bool xmlCharAllowed(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of a well-formed reference at `text[i]` (an "&"), or 0: one of
// the five predefined entities, or a character reference to a character XML
// allows. Other entities are undeclared in our documents.
size_t referenceLength(std::string_view text, size_t i) {
  std::string_view rest = text.substr(i);
  for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (rest.substr(0, e.size()) == e) return e.size();
  // The shortest character reference, such as "&#9;", has four characters, so rest[1] and rest[2]
  // below are in bounds.
  if (rest.size() < 4 || rest[1] != '#') return 0;
  // Only a lower-case "x" marks hex. In "&#X41;" the "X" is no decimal digit, so no digits are
  // read and the result is 0.
  bool hex = rest[2] == 'x';
  size_t j = hex ? 3 : 2;
  uint64_t value = 0;
  size_t start = j;
  while (j < rest.size() && (hex ? isHex(rest[j]) : isDigit(rest[j]))) {
    char c = rest[j];
    uint64_t d = isDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
    value = value * (hex ? 16 : 10) + d;
    // Leaving as soon as the value passes the last code point keeps it from overflowing, however
    // many digits follow.
    if (value > 0x10FFFF) return 0;
    ++j;
  }
  if (j == start || j >= rest.size() || rest[j] != ';') return 0;
  if (!xmlCharAllowed(static_cast<uint32_t>(value))) return 0;
  // j stands on the ";", so "&#65;" gives 4 + 1 = 5.
  return j + 1;
}

// Each mode escapes what the one before it does and more: kText only "<", ">" and "&", kValue also
// line breaks, kAttr also double quotes and tabs.
enum class Escape { kText, kValue, kAttr };

std::string escapeImpl(std::string_view text, Escape mode) {
  const bool attr = mode == Escape::kAttr;
  const bool value = mode != Escape::kText;
  // Most texts hold nothing to escape: copied whole.
  bool any = false;
  // This test must name every character the switch below changes in the same mode; one left out
  // here would go out raw whenever it is the only special character of a text.
  for (const char c : text)
    any = any || c == '<' || c == '>' || c == '&' || (attr && (c == '"' || c == '\t')) ||
          (value && (c == '\n' || c == '\r'));
  if (!any) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&': {
        // A reference already in the text is copied as it stands, so it is not escaped twice:
        // "&lt; & x" becomes "&lt; &amp; x".
        size_t n = referenceLength(text, i);
        if (n == 0) {
          out += "&amp;";
        } else {
          out.append(text.substr(i, n));
          // The loop's own ++i takes the last step: for "&lt;" n is 4, i moves by 3 here and by 1
          // there.
          i += n - 1;
        }
        break;
      }
      case '"':
        if (attr) out += "&quot;";
        else out += c;
        break;
      // A value keeps its line breaks (and an attribute its tabs) only as
      // references: raw, the lines of the document around them would
      // indent and trim them, and a reader would turn them into blanks.
      case '\n':
        out += value ? "&#10;" : "\n";
        break;
      case '\r':
        out += value ? "&#13;" : "\r";
        break;
      case '\t':
        out += attr ? "&#9;" : "\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct Forbidden {
  // U+FFFD itself is a character XML allows, so it is never reported as forbidden and can stand
  // for malformed bytes without being mistaken for a real finding.
  uint32_t codePoint;  ///< 0xFFFD for bytes that are not UTF-8
  // Offset and length count bytes of the scanned text. Malformed input is reported with length 1,
  // a well-formed but forbidden character with its whole sequence.
  size_t offset;
  size_t length;
};

// The first character XML cannot carry, or none: a byte that is not part of
// well-formed UTF-8, or a code point outside XML's characters.
std::optional<Forbidden> firstForbiddenCharacter(std::string_view s) {
  size_t i = 0;
  // i is captured by reference, so the offset reported is where the scan stands when bad is
  // called.
  auto bad = [&](uint32_t cp, size_t len) { return Forbidden{cp, i, len}; };
  // Printable ASCII, tabs and line breaks are skipped a block at a time.
  auto plain = [](unsigned char b) { return (b >= 0x20 && b < 0x80) || b == '\n' || b == '\t' || b == '\r'; };
  while (i < s.size()) {
    while (i + 16 <= s.size()) {
      bool all = true;
      for (size_t k = 0; k < 16; ++k) all &= plain(static_cast<unsigned char>(s[i + k]));
      if (!all) break;
      i += 16;
    }
    // The block loop can end exactly at the end of the text, for instance after 32 plain bytes,
    // and s[i] would then be out of range.
    if (i >= s.size()) break;
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!xmlCharAllowed(b)) return bad(b, 1);
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
    else return bad(0xFFFD, 1);
    if (i + n > s.size()) return bad(0xFFFD, 1);
    for (size_t k = 1; k < n; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return bad(0xFFFD, 1);
      cp = (cp << 6) | (cb & 0x3F);
    }
    // A code point must use its shortest form: the bytes C0 AF would decode to 0x2F, which fits in
    // one byte, and so count as malformed.
    bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return bad(0xFFFD, 1);
    // Surrogates and values past 0x10FFFF have been turned away above, so only U+FFFE and U+FFFF
    // can fail here. They are valid UTF-8 and are reported under their own code point.
    if (!xmlCharAllowed(cp)) return bad(cp, n);
    i += n;
  }
  return std::nullopt;
}

std::string hex4(uint32_t cp) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  // Starting at shift 12 gives four digits, zeros in front included, so 0x1 becomes "0001"; a code
  // point above 0xFFFF gets six.
  for (int shift = (cp > 0xFFFF ? 20 : 12); shift >= 0; shift -= 4) h += digits[(cp >> shift) & 0xF];
  return h;
}

std::string setText(const std::set<std::string>& s) { return "Set(" + cutil::join(s, ", ") + ")"; }

struct OpTag {
  std::string_view op, tag;
};

// unaryTag takes the first row that matches, ignoring case. "not" and "!" share one tag.
constexpr OpTag kUnaryOps[] = {
    {"abs", "Abs"}, {"isnan", "IsNaN"}, {"not", "Not"}, {"!", "Not"}, {"elapsed", "Elapsed"}};

}  // namespace

// ---- text helpers ---------------------------------------------------------------

std::string Orvalin2Xml::escapeString(std::string_view text) { return escapeImpl(text, Escape::kText); }

std::string Orvalin2Xml::escapeValue(std::string_view text) { return escapeImpl(text, Escape::kValue); }

std::string Orvalin2Xml::escapeAttr(std::string_view text) { return escapeImpl(text, Escape::kAttr); }

// The last digit is never dropped, so "007" gives "7" and "000" gives "0". Working on the
// characters rather than a number leaves no limit on the length.
std::string Orvalin2Xml::decimalIndex(std::string_view digits) {
  size_t k = 0;
  while (k + 1 < digits.size() && digits[k] == '0') ++k;
  return std::string(digits.substr(k));
}

// Joins the comment lines without their "#" marks, formats the result and wraps it as one XML
// comment. Text that trims to nothing gives an empty string, not an empty comment.
std::string Orvalin2Xml::doComments(std::string_view whitespace) {
  std::string joined;
  joined.reserve(whitespace.size());
  // A flag rather than a line counter, because skipped "#!!!" lines must not leave a line break
  // behind: "#!!! a" followed by "# b" joins to " b".
  bool first = true;
  std::vector<std::string> lines = cutil::splitLines(whitespace);
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  for (std::string_view line : lines) {
    size_t k = 0;
    while (k < line.size() && isRegexSpace(line[k])) ++k;
    // Tested ahead of the plain "#" below, which would otherwise keep the line as "!!! ..." in the
    // output.
    if (line.substr(k, 4) == "#!!!") continue;
    if (!first) joined += '\n';
    first = false;
    if (k < line.size() && line[k] == '#') joined.append(line.substr(k + 1));
    else joined.append(line);
  }
  if (cutil::controlTrim(joined).empty()) return "";
  std::string text = cutil::formatFreeContents(joined);
  // "--" may not occur inside an XML comment. The blank or line break put before the closing "-->"
  // likewise keeps a single "-" at the end of the text from touching it.
  if (text.find("--") != std::string::npos) text = cutil::replaceAll(text, "--", "&#45;&#45;");
  if (text.find('\n') == std::string::npos) return "<!-- " + text + " -->\n";
  // Five blanks match the width of "<!-- ", so the following lines start under the first one.
  return "<!-- " + cutil::replaceAll(text, "\n", "\n     ") + "\n-->\n";
}

namespace {

bool inRanges(uint32_t c, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  for (const auto& [lo, hi] : ranges)
    if (c >= lo && c <= hi) return true;
  return false;
}

// ":" is absent on purpose of the checks built on this: noteElementName splits a name at its colon
// and tests the two sides separately.
bool nameStart(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return inRanges(c, {{0xC0, 0xD6},
                      {0xD8, 0xF6},
                      {0xF8, 0x2FF},
                      {0x370, 0x37D},
                      {0x37F, 0x1FFF},
                      {0x200C, 0x200D},
                      {0x2070, 0x218F},
                      {0x2C00, 0x2FEF},
                      {0x3001, 0xD7FF},
                      {0xF900, 0xFDCF},
                      {0xFDF0, 0xFFFD},
                      {0x10000, 0xEFFFF}});
}

// Digits, "-" and "." may continue a name but not start one, which is why isNCName treats the
// first character apart.
bool nameChar(uint32_t c) {
  if (c < 0x80)
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' || c == '.' ||
           (c >= '0' && c <= '9');
  return nameStart(c) || c == 0xB7 || inRanges(c, {{0x300, 0x36F}, {0x203F, 0x2040}});
}

}  // namespace

bool Orvalin2Xml::xmlCarries(std::string_view text) {
  // Printable ASCII, eight bytes at a time: nearly all text is nothing else.
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t w = cutil::loadWord(text.data() + i);
    // A byte at or above 0x80, or below 0x20, leaves it to the full check.
    if (cutil::hasHighByte(w) || cutil::hasByteBelow(w, 0x20)) break;
  }
  // Everything before this point is printable ASCII, so the full check can start here and is sure
  // to begin on a character boundary.
  const size_t rest = i;
  // A line break or tab also stops the word loop above, though XML allows it. This loop passes
  // over those bytes one by one and calls the full check only at a high byte or another control
  // character.
  for (; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n' && b != '\t' && b != '\r') || b >= 0x80)
      return !firstForbiddenCharacter(text.substr(rest));
  }
  return true;
}

// An empty prefix fails in isNCName, so a name such as ":a" is refused by noteElementName.
bool Orvalin2Xml::declarablePrefix(std::string_view prefix) {
  // "xml" and "xmlns" are bound by XML itself.
  return isNCName(prefix) && prefix != "xml" && prefix != "xmlns";
}

bool Orvalin2Xml::isNCName(std::string_view name) {
  if (name.empty()) return false;
  // ASCII names, nearly all of them, by a table: 1 starts a name, 2 continues one.
  static constexpr std::array<uint8_t, 128> kAscii = [] {
    std::array<uint8_t, 128> t{};
    for (int c = 0; c < 128; ++c) {
      bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      bool more = start || c == '-' || c == '.' || (c >= '0' && c <= '9');
      t[c] = static_cast<uint8_t>((start ? 1 : 0) | (more ? 2 : 0));
    }
    return t;
  }();
  bool ascii = true;
  for (size_t k = 0; k < name.size(); ++k) {
    const unsigned char b = static_cast<unsigned char>(name[k]);
    if (b >= 0x80) {
      ascii = false;
      break;
    }
    // A letter holds both bits (3), a digit only the second (2). So "a1" passes, while "1a" fails
    // at k = 0 because 2 & 1 is 0.
    if ((kAscii[b] & (k == 0 ? 1 : 2)) == 0) return false;
  }
  if (ascii) return true;
  // At the first high byte the name is walked again from its start, now decoded, and judged by
  // nameStart and nameChar.
  size_t i = 0;
  bool first = true;
  while (i < name.size()) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) c = b, n = 1;
    else if ((b & 0xE0) == 0xC0) c = b & 0x1F, n = 2;
    else if ((b & 0xF0) == 0xE0) c = b & 0x0F, n = 3;
    else if ((b & 0xF8) == 0xF0) c = b & 0x07, n = 4;
    else return false;
    if (i + n > name.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cb = static_cast<unsigned char>(name[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (first ? !nameStart(c) : !nameChar(c)) return false;
    first = false;
    i += n;
  }
  return true;
}

void Orvalin2Xml::noteElementName(std::string_view name, std::optional<int32_t> index) {
  // A name is checked, and its prefix recorded, the first time it comes.
  const units::NameId id = units::idOfName(name);
  if (id < writableNames_.size() && writableNames_[id] != 0) return;
  // The split is at the first colon. In "a:b:c" the local part is "b:c", which isNCName refuses
  // because of its colon.
  size_t colon = name.find(':');
  std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  bool ok = isNCName(local) && (colon == std::string_view::npos || declarablePrefix(prefix));
  // Thrown before the name is marked, so a bad name is refused each time it comes, not just the
  // first time.
  if (!ok)
    throw GenerationError("Invalid XML name",
                          "'" + std::string(name) + "' cannot be written as an XML element name", index);
  if (id >= writableNames_.size()) writableNames_.resize(id + 1);
  writableNames_[id] = 1;
  // Names with the same prefix often follow each other; comparing with the last one saves the set
  // lookup. usedPrefixes reads writtenPrefixes_, so it sees only prefixes noted before it is
  // called.
  if (colon != std::string_view::npos && prefix != lastPrefix_) {
    if (writtenPrefixes_.find(prefix) == writtenPrefixes_.end()) writtenPrefixes_.emplace(prefix);
    lastPrefix_.assign(prefix);
  }
}

// Line breaks stay raw here, unlike in escapeValue. Escaping is the last step, so it covers
// whatever the formatting returns.
std::string Orvalin2Xml::descriptionText(const ast::Terminal& description) {
  return escapeString(cutil::formatFreeContents(cutil::unquoteTriple(description.lexeme())));
}

// The blanks around the code are part of the text. Where doComments rewrites "--", this throws, so
// code with "i--" is rejected instead of being altered. "<" and "&" need no escaping inside a
// comment.
std::string Orvalin2Xml::testCodeText(const ast::TestCode& tc) {
  std::string raw =
      std::string(tc.code.preWs()) + std::string(tc.code.lexeme()) + std::string(tc.code.postWs());
  // The code goes into an XML comment, which "--" would end or break.
  if (raw.find("--") != std::string::npos)
    throw GenerationError("Invalid test code",
                          "Test code cannot contain \"--\": it is written into an XML comment",
                          tc.code.index());
  std::string code = cutil::formatFreeContents(raw);
  std::string block = "<!--\n";
  if (tc.valgrind) block += "TEST_WITH_VALGRIND\n";
  block += "TEST_CODE_START\n\n" + code + "\n\nTEST_CODE_END\n-->\n";
  return block;
}

// Comparisons and chain operators are written by the thousand: told apart
// by their length and characters rather than looked up.

std::string_view Orvalin2Xml::arithTag(std::string_view op) {
  // Comparisons are answered first, so this serves them as well as the chain operators. An empty
  // result means the operator is neither.
  if (std::string_view comparison = relTag(op); !comparison.empty()) return comparison;
  if (op.size() == 1) {
    switch (op[0]) {
      case '+':
        return "Add";
      case '-':
        return "Sub";
      case '*':
        return "Mult";
      case '/':
        return "Div";
      case '%':
        return "Mod";
      default:
        return "";
    }
  }
  // The word forms match in any case: "AND" and "&&" both give "And".
  if (op == "&&" || cutil::sameIgnoringCase(op, "and")) return "And";
  if (op == "||" || cutil::sameIgnoringCase(op, "or")) return "Or";
  if (cutil::sameIgnoringCase(op, "mod")) return "Mod";
  return "";
}

std::string_view Orvalin2Xml::relTag(std::string_view op) {
  // A lone "=" is no comparison here and gives an empty tag; equality is "==" only.
  if (op.size() == 1) return op[0] == '<' ? "Lt" : op[0] == '>' ? "Gt" : "";
  if (op.size() != 2 || op[1] != '=') return "";
  switch (op[0]) {
    case '<':
      return "Le";
    case '>':
      return "Ge";
    case '=':
      return "Eq";
    case '!':
      return "Ne";
    default:
      return "";
  }
}

std::string_view Orvalin2Xml::unaryTag(std::string_view op) {
  for (const OpTag& t : kUnaryOps)
    if (cutil::sameIgnoringCase(op, t.op)) return t.tag;
  return "";
}

// Resolved names are kept by id: the slot of the name as written holds the id of its proper name,
// and kAbsent marks a slot not resolved yet.
std::string Orvalin2Xml::unitsToString(std::string_view unitName) {
  const units::NameId written = units::idOfName(unitName);
  if (written < properUnitNames_.size() && properUnitNames_[written] != units::names::kAbsent)
    return units::nameOfId(properUnitNames_[written]);
  std::shared_ptr<info::BaseInfo> base = info::BaseInfo::current();
  // With no current BaseInfo the name stays as written, and that answer is stored too, so later
  // calls return it without asking again.
  std::string proper = base ? base->unitMan().getProperName(std::string(unitName)) : std::string(unitName);
  // New slots are filled with kAbsent, so the ids skipped over still count as unresolved.
  if (written >= properUnitNames_.size()) properUnitNames_.resize(written + 1, units::names::kAbsent);
  properUnitNames_[written] = units::idOfName(proper);
  return proper;
}

// ---- header ------------------------------------------------------------------------

std::vector<std::string> Orvalin2Xml::usedPrefixes(bool log) const {
  std::set<std::string> modules;
  for (const std::string& id : top_.invokedBehaviorIds) {
    // "A:b" gives the module "A"; an id without a colon, or starting with one, gives none.
    size_t colon = id.find(':');
    if (colon != std::string::npos && colon > 0) modules.insert(id.substr(0, colon));
  }
  std::set<std::string> units;
  if (!top_.usedUnitNames.empty()) units.insert("Units");
  if (log)
    OV_DEBUG("usedPrefixes: behaviorModules={} otherPrefixes={} anyUnits={}", setText(modules),
             setText(top_.otherPrefixes), setText(units));
  // Merging into one set drops prefixes that come from several sources and gives a sorted order
  // that does not depend on the order of use.
  std::set<std::string> all = modules;
  all.insert(top_.otherPrefixes.begin(), top_.otherPrefixes.end());
  all.insert(units.begin(), units.end());
  // Whatever the writers put in front of a ":" is declared too.
  all.insert(writtenPrefixes_.begin(), writtenPrefixes_.end());
  std::vector<std::string> out;
  // A prefix XML cannot declare is never written either (elementName refuses it).
  for (const std::string& p : all)
    if (declarablePrefix(p)) out.push_back(p);
  return out;
}

// ---- entry ----------------------------------------------------------------------------

std::string Orvalin2Xml::apply(const ast::OrvalinTopLevel& top, bool withBanner) {
  Orvalin2Xml gen(top, withBanner);
  return XmlStreamWriter::write(gen);
}

void Orvalin2Xml::applyTo(const ast::OrvalinTopLevel& top, bool withBanner, XmlSink& sink,
                          size_t flushBytes) {
  Orvalin2Xml gen(top, withBanner);
  // The text returned is written after the call has ended, so it follows anything sent to the sink
  // during the call. If generating throws, this last write does not take place.
  sink.write(XmlStreamWriter::write(gen, &sink, flushBytes));
}

// Returns the error instead of throwing it, leaving that to the caller; no value means every
// character can be written.
std::optional<GenerationError> Orvalin2Xml::forbiddenIn(std::string_view text) {
  std::optional<Forbidden> bad = firstForbiddenCharacter(text);
  if (!bad) return std::nullopt;
  GenerationError e(
      "Character not allowed in XML",
      bad->codePoint == 0xFFFD
          ? "The mission cannot be written as XML: the source holds bytes that are not UTF-8 text"
          : "The mission cannot be written as XML: it holds the character U+" + hex4(bad->codePoint) +
                ", which XML does not allow");
  // The bytes are cut out by byte offset and length: one byte for malformed input, three for
  // U+FFFE.
  e.withOffendingBytes(std::string(text.substr(bad->offset, bad->length)));
  return e;
}

}  // namespace orvalin::xml
