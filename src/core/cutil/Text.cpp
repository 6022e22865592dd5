/*
 * Trims, splits, re-indents, escapes and checks UTF-8 text. The functions keep no state between
 * calls; the in-place trims and the append helpers change the string they are given, the others
 * build new values. The line helpers cut the text with splitLines, drop or trim lines and put the
 * rest together with joinLines, so "\n" is their only separator and a "\r" belongs to its line
 * until a trim takes it. Blank lines are judged by isBlank, which accepts each byte up to 0x20,
 * while trimBegin and trimEnd remove only the six white space characters.
 */
#include "core/cutil/Text.h"

#include <cstdint>

#include "core/source/ByteScan.h"
#include "core/source/SourceText.h"

namespace orvalin::cutil {

bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isSpaceSeparator(char32_t c) {
  // Zs, Zl and Zp; a stable set since Unicode 4.
  switch (c) {
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// The cast matters where char is signed: a byte of a multi-byte character, such as 0xC3, would
// otherwise be negative and count as blank.
bool isControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

/// Length of the final line break of `s` ("\r\n", "\n" or "\r"), 0 if none.
size_t finalBreakLength(std::string_view s) {
  // The pair is tested before the single characters; otherwise "\r\n" would count as a break of
  // length 1 and its "\r" would hide a quote standing before it.
  if (s.size() >= 2 && s.substr(s.size() - 2) == "\r\n") return 2;
  if (!s.empty() && (s.back() == '\n' || s.back() == '\r')) return 1;
  return 0;
}

/// Removes `tail` when it ends `s` or stands just before a final line break.
std::string removeAtEnd(std::string_view s, std::string_view tail) {
  std::string out(s);
  if (out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0) {
    out.erase(out.size() - tail.size());
    return out;
  }
  // The break itself stays: for the tail `"`, the text `abc"\n` has br = 1, so the one byte at
  // offset 3 is erased and `abc\n` is left.
  size_t br = finalBreakLength(s);
  if (br && s.size() - br >= tail.size() && s.substr(s.size() - br - tail.size(), tail.size()) == tail)
    out.erase(s.size() - br - tail.size(), tail.size());
  return out;
}

bool isBlank(std::string_view line) {
  for (char c : line)
    if (!isControlOrSpace(c)) return false;
  return true;
}

/// Decodes the character at `p` (advancing `p`); invalid bytes decode as U+FFFD.
char32_t decodeAt(std::string_view s, size_t& p) {
  auto lead = static_cast<unsigned char>(s[p]);
  size_t len = core::utf8SeqLen(lead);
  // A sequence that would run past the end is not read; only its lead byte is consumed, so each
  // call advances and a caller's loop ends.
  if (len == 1 || p + len > s.size()) {
    ++p;
    return lead < 0x80 ? lead : 0xFFFD;
  }
  // The mask keeps the payload bits of the lead: for len 3 it is 0x0F, so E3 80 80 starts with 3
  // and grows by six bits a step to U+3000.
  char32_t c = lead & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[p + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead is skipped, since the byte that broke the sequence may itself start a
      // character.
      ++p;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  p += len;
  return c;
}

/// Byte length of the run of space separators at the start of `line`.
size_t indentationBytes(std::string_view line) {
  size_t p = 0;
  while (p < line.size()) {
    // Decoding moves a trial offset, so p still stands before the first character that is no
    // separator. A tab is not a space separator and ends the indentation.
    size_t q = p;
    if (!isSpaceSeparator(decodeAt(line, q))) break;
    p = q;
  }
  return p;
}

}  // namespace

std::string controlTrim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isControlOrSpace(s[b])) ++b;
  while (e > b && isControlOrSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

void controlTrimInPlace(std::string& s) { controlTrimInPlaceGivingLead(s); }

std::string controlTrimInPlaceGivingLead(std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isControlOrSpace(s[b])) ++b;
  while (e > b && isControlOrSpace(s[e - 1])) --e;
  // The tail goes first; as b is at most e, the lead is still whole when it is copied. In an
  // all-blank text b reaches the end, so the whole text is returned as the lead and `s` becomes
  // empty.
  s.erase(e);
  std::string lead = s.substr(0, b);
  s.erase(0, b);
  return lead;
}

std::string unquote(std::string_view s) {
  // The opening quote is dropped before the end is looked at, so a text that is one single quote
  // loses it once and gives the empty string.
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  return removeAtEnd(s, "\"");
}

std::string unquoteTriple(std::string_view s) {
  if (s.substr(0, 3) == "'''" || s.substr(0, 3) == "\"\"\"") s.remove_prefix(3);
  std::string once = removeAtEnd(s, "'''");
  // A shorter result means that a ''' was removed, and then no """ is looked for: at most one
  // closing mark goes. The two ends need not match, so '''abc""" gives abc.
  if (once.size() != s.size()) return once;
  return removeAtEnd(s, "\"\"\"");
}

std::string trimBegin(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && isWhiteSpace(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string trimEnd(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && isWhiteSpace(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    // Gives at least one line: "a\nb\n" becomes "a", "b" and "", which lets joinLines rebuild the
    // exact text.
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string joinLines(const std::vector<std::string>& lines) { return join(lines, "\n"); }

std::string trimEnds(std::string_view text) {
  auto lines = splitLines(text);
  for (auto& l : lines) l = trimEnd(l);
  return joinLines(lines);
}

std::string noTrailingEmptyLines(std::string_view text) {
  auto lines = splitLines(text);
  while (!lines.empty() && isBlank(lines.back())) lines.pop_back();
  // Trimmed after the blank lines are gone. A text of blank lines only has no line left here and
  // joins to the empty string.
  for (auto& l : lines) l = trimEnd(l);
  return joinLines(lines);
}

std::string noLeadingTrailingEmptyLines(std::string_view text) {
  auto lines = splitLines(text);
  size_t b = 0;
  while (b < lines.size() && isBlank(lines[b])) ++b;
  size_t e = lines.size();
  while (e > b && isBlank(lines[e - 1])) --e;
  std::vector<std::string> kept;
  // Blank lines between the kept ones stay in place; only those before b and from e on are
  // dropped.
  for (size_t i = b; i < e; ++i) kept.push_back(trimBegin(trimEnd(lines[i])));
  return joinLines(kept);
}

std::string formatFreeContents(std::string_view text) {
  // One line that is not blank (most comments and descriptions): its own
  // indentation is the common one, and the blank lines around it go.
  {
    std::string_view only;
    int nonBlank = 0;
    size_t start = 0;
    // Stops at the second non-blank line, so a longer text pays only for a short scan before the
    // general path below. Both paths must give the same result for a single non-blank line,
    // trailing characters kept included.
    while (nonBlank < 2) {
      const size_t nl = text.find('\n', start);
      const std::string_view line =
          text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
      if (!isBlank(line)) only = line, ++nonBlank;
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
    if (nonBlank == 0) return {};
    if (nonBlank == 1) return std::string(only.substr(indentationBytes(only)));
  }
  auto lines = splitLines(text);
  size_t b = 0;
  while (b < lines.size() && isBlank(lines[b])) ++b;
  size_t e = lines.size();
  while (e > b && isBlank(lines[e - 1])) --e;
  if (b == e) return {};
  std::string common;
  bool found = false;
  for (size_t i = b; i < e; ++i) {
    if (isBlank(lines[i])) continue;
    std::string ind = lines[i].substr(0, indentationBytes(lines[i]));
    // The shortest indentation wins, the first one on a tie. Length is in UTF-16 units, so one
    // U+3000 counts 1, not its three bytes.
    if (!found || core::utf16Length(ind) < core::utf16Length(common)) {
      common = ind;
      found = true;
    }
  }
  std::vector<std::string> out;
  for (size_t i = b; i < e; ++i) {
    const std::string& l = lines[i];
    // With indentations of 4, 2 and 6 spaces, common is 2 and the lines keep 2, 0 and 4. A line
    // that does not start with exactly these bytes, such as a shorter blank line or one indented
    // with other separators, is kept whole.
    out.push_back(l.compare(0, common.size(), common) == 0 ? l.substr(common.size()) : l);
  }
  return joinLines(out);
}

std::string indent(std::string_view text, std::string_view prefix) {
  std::string out(prefix);
  for (char c : text) {
    out += c;
    if (c == '\n') out += prefix;
  }
  return out;
}

std::string padLeft(std::string_view text, int32_t width) {
  int32_t len = core::utf16Length(text);
  std::string out;
  // Reached only when width exceeds len, so the difference is positive before the cast; a zero or
  // negative width adds nothing.
  if (len < width) out.assign(static_cast<size_t>(width - len), ' ');
  out += text;
  return out;
}

std::string addExtension(std::string_view name, std::string_view ext) {
  std::string out(name);
  if (name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext) return out;
  out += ext;
  return out;
}

std::string removeExtension(std::string_view name) {
  size_t slash = name.rfind('/');
  size_t compStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  // A dot before the last component belongs to a directory: in "a.b/c" the dot is at 1 and
  // compStart is 4, so the name stays as it is.
  if (dot == std::string_view::npos || dot < compStart) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string replaceExtension(std::string_view name, std::string_view ext) {
  // No dot is added, so `ext` brings its own: "a/b.x" with ".y" gives "a/b.y".
  return removeExtension(name) + std::string(ext);
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at each offset without moving i on, and the loop would never
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // The search goes on after the match in `text`, so inserted text is not searched again: "aaa"
  // with "aa" replaced by "a" gives "aa".
  for (size_t p; (p = text.find(from, i)) != std::string_view::npos; i = p + from.size()) {
    out.append(text.substr(i, p - i));
    out.append(to);
  }
  out.append(text.substr(i));
  return out;
}

void appendEscapedControl(std::string& out, char ch) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (ch) {
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      if (static_cast<unsigned char>(ch) < 0x20) {
        out += "\\u00";
        out += hex[(ch >> 4) & 0xF];
        out += hex[ch & 0xF];
      } else {
        out += ch;
      }
  }
}

std::string literalize(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (char ch : s) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        appendEscapedControl(out, ch);
    }
  }
  out += '"';
  return out;
}

std::string percentEncodePath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  static constexpr std::string_view marks = "-._~!$&'()*+,;=:@/";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    // Unsigned, so that c >> 4 is a valid index from 0 to 15: the bytes C3 A9 become %C3%A9. A "%"
    // is encoded too, so a path that is already encoded changes again, %20 to %2520.
    auto c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                marks.find(ch) != std::string_view::npos;
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string upperFirst(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

bool isValidUtf8(std::string_view s) {
  size_t p = 0;
  while (p < s.size()) {
    // Runs of ASCII, the bulk of any source, skipped in one step.
    p += asciiPrefixLength(s.substr(p));
    if (p == s.size()) break;
    auto lead = static_cast<unsigned char>(s[p]);
    size_t len;
    char32_t min;
    // `min` is the smallest code point that needs this length. A continuation byte in lead
    // position matches none of the patterns and fails.
    if ((lead & 0xE0) == 0xC0) len = 2, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) len = 3, min = 0x800;
    else if ((lead & 0xF8) == 0xF0) len = 4, min = 0x10000;
    else return false;
    if (p + len > s.size()) return false;
    char32_t c = lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(s[p + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and the
    // surrogates, such as ED A0 80 for U+D800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    p += len;
  }
  return true;
}

std::string toValidUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  size_t p = 0;
  while (p < s.size()) {
    size_t len = core::utf8SeqLen(static_cast<unsigned char>(s[p]));
    if (p + len <= s.size() && isValidUtf8(s.substr(p, len)) &&
        (len > 1 || static_cast<unsigned char>(s[p]) < 0x80)) {
      out += s.substr(p, len);
      p += len;
    } else {
      // The UTF-8 bytes of U+FFFD. Advancing by one byte gives one mark per bad byte: "a" followed
      // by the cut sequence E2 82 yields "a" and two marks.
      out += "\xEF\xBF\xBD";
      ++p;
    }
  }
  return out;
}

// The lead byte holds the top bits and each later byte six more: U+20AC gives E2 (0x20AC >> 12 is
// 2), then 82, then AC.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace orvalin::cutil
