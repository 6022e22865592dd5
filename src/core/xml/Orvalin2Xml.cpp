// The generator entry, the document header, the final pass and the text
// helpers every element writer uses.
#include "core/xml/Orvalin2Xml.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/xml/XmlStreamWriter.h"

namespace orvalin::xml {

namespace {

constexpr std::string_view kTestCodeMarker = "<!---->";

bool isRegexSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool xmlCharAllowed(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of a well-formed reference at `text[i]` (an "&"), or 0: one of
// the five predefined entities, or a character reference to a character XML
// allows. Other entities are undeclared in our documents.
size_t referenceLength(std::string_view text, size_t i) {
  std::string_view rest = text.substr(i);
  for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (rest.substr(0, e.size()) == e) return e.size();
  if (rest.size() < 4 || rest[1] != '#') return 0;
  bool hex = rest[2] == 'x';
  size_t j = hex ? 3 : 2;
  uint64_t value = 0;
  size_t start = j;
  while (j < rest.size() && (hex ? isHex(rest[j]) : isDigit(rest[j]))) {
    char c = rest[j];
    uint64_t d = isDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
    value = value * (hex ? 16 : 10) + d;
    if (value > 0x10FFFF) return 0;
    ++j;
  }
  if (j == start || j >= rest.size() || rest[j] != ';') return 0;
  if (!xmlCharAllowed(static_cast<uint32_t>(value))) return 0;
  return j + 1;
}

std::string escapeImpl(std::string_view text, bool attr) {
  // Most texts hold nothing to escape: copied whole.
  bool any = false;
  for (const char c : text) any = any || c == '<' || c == '>' || c == '&' || (attr && c == '"');
  if (!any) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': {
        size_t n = referenceLength(text, i);
        if (n == 0) {
          out += "&amp;";
        } else {
          out.append(text.substr(i, n));
          i += n - 1;
        }
        break;
      }
      case '"':
        if (attr) out += "&quot;";
        else out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

// Splits at line feeds, dropping empty pieces at the end.
std::vector<std::string_view> splitDroppingTrailingEmpty(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}


struct Forbidden {
  uint32_t codePoint;  ///< 0xFFFD for bytes that are not UTF-8
  size_t offset;
  size_t length;
};

// The first character XML cannot carry, or none: a byte that is not part of
// well-formed UTF-8, or a code point outside XML's characters.
std::optional<Forbidden> firstForbiddenCharacter(std::string_view s) {
  size_t i = 0;
  auto bad = [&](uint32_t cp, size_t len) { return Forbidden{cp, i, len}; };
  // Printable ASCII, tabs and line breaks are skipped a block at a time.
  auto plain = [](unsigned char b) {
    return (b >= 0x20 && b < 0x80) || b == '\n' || b == '\t' || b == '\r';
  };
  while (i < s.size()) {
    while (i + 16 <= s.size()) {
      bool all = true;
      for (size_t k = 0; k < 16; ++k) all &= plain(static_cast<unsigned char>(s[i + k]));
      if (!all) break;
      i += 16;
    }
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
    bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return bad(0xFFFD, 1);
    if (!xmlCharAllowed(cp)) return bad(cp, n);
    i += n;
  }
  return std::nullopt;
}

std::string hex4(uint32_t cp) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  for (int shift = (cp > 0xFFFF ? 20 : 12); shift >= 0; shift -= 4) h += digits[(cp >> shift) & 0xF];
  return h;
}

std::string joinSet(const std::set<std::string>& s) {
  std::string out = "Set(";
  bool first = true;
  for (const auto& e : s) {
    if (!first) out += ", ";
    out += e;
    first = false;
  }
  return out + ")";
}

}  // namespace

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (true) {
    size_t p = text.find(from, i);
    if (p == std::string_view::npos) break;
    out.append(text.substr(i, p - i));
    out.append(to);
    i = p + from.size();
  }
  out.append(text.substr(i));
  return out;
}

// ---- text helpers ---------------------------------------------------------------

std::string Orvalin2Xml::escapeString(std::string_view text) { return escapeImpl(text, false); }

std::string Orvalin2Xml::escapeAttr(std::string_view text) { return escapeImpl(text, true); }

std::string Orvalin2Xml::quotedAttr(std::string_view token) {
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
    return "\"" + escapeAttr(token.substr(1, token.size() - 2)) + "\"";
  return "\"" + escapeAttr(token) + "\"";
}

std::string Orvalin2Xml::I(std::string_view text, bool trim) {
  std::string out;
  appendIndented(out, text, trim);
  return out;
}

void Orvalin2Xml::appendIndented(std::string& out, std::string_view text, bool trim) {
  if (trim) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    text = text.substr(b, e - b);
  }
  out.reserve(out.size() + text.size() +
              4 * static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  size_t i = 0;
  while (true) {
    size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) break;
    out.append(text.substr(i, nl + 1 - i));
    out.append("    ");
    i = nl + 1;
  }
  out.append(text.substr(i));
}

void Orvalin2Xml::wrapIndented(std::string& text, std::string_view head, std::string_view tail) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  const size_t len = e - b;
  if (b > 0) std::memmove(text.data(), text.data() + b, len);
  const size_t lineFeeds = static_cast<size_t>(std::count(text.data(), text.data() + len, '\n'));
  const size_t body = len + 4 * lineFeeds;
  text.resize(std::max(len, head.size() + body + tail.size()));
  // From the end backwards, each stretch between line feeds moves right to
  // its place, so nothing is overwritten before it has moved.
  char* p = text.data();
  size_t src = len;
  size_t dst = head.size() + body;
  while (true) {
    const void* found = src > 0 ? memrchr(p, '\n', src) : nullptr;
    const size_t start = found ? static_cast<size_t>(static_cast<const char*>(found) - p) + 1 : 0;
    const size_t n = src - start;
    dst -= n;
    std::memmove(p + dst, p + start, n);
    if (!found) break;
    dst -= 4;
    std::memset(p + dst, ' ', 4);
    p[--dst] = '\n';
    src = start - 1;
  }
  std::memcpy(p, head.data(), head.size());
  std::memcpy(p + head.size() + body, tail.data(), tail.size());
  text.resize(head.size() + body + tail.size());
}

std::string Orvalin2Xml::margin(std::string&& text) {
  if (text.find('|') == std::string::npos) return std::move(text);
  return margin(std::string_view(text));
}

std::string Orvalin2Xml::margin(std::string_view text) {
  // Templates carry no margin characters of their own, so only free text
  // (comments) can hold one.
  if (text.find('|') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // One line with its terminator (\n, \r or \r\n).
    size_t end = i;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    size_t lineEnd = end;
    if (end < text.size()) end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    size_t k = i;
    while (k < lineEnd && static_cast<unsigned char>(text[k]) <= 32) ++k;
    if (k < lineEnd && text[k] == '|') out.append(text.substr(k + 1, end - k - 1));
    else out.append(text.substr(i, end - i));
    i = end;
  }
  return out;
}

std::string Orvalin2Xml::decimalIndex(std::string_view digits) {
  size_t k = 0;
  while (k + 1 < digits.size() && digits[k] == '0') ++k;
  return std::string(digits.substr(k));
}

std::string Orvalin2Xml::pre(const ast::Terminal& token) {
  std::string_view ws = preWsOf(token);
  if (ws.find('#') == std::string_view::npos) return "";
  return doComments(ws);
}

std::string Orvalin2Xml::doComments(std::string_view whitespace) {
  std::string joined;
  joined.reserve(whitespace.size());
  bool first = true;
  for (std::string_view line : splitDroppingTrailingEmpty(whitespace)) {
    size_t k = 0;
    while (k < line.size() && isRegexSpace(line[k])) ++k;
    if (line.substr(k, 4) == "#!!!") continue;
    if (!first) joined += '\n';
    first = false;
    if (k < line.size() && line[k] == '#') joined.append(line.substr(k + 1));
    else joined.append(line);
  }
  if (cutil::controlTrim(joined).empty()) return "";
  std::string text = cutil::formatFreeContents(joined);
  if (text.find("--") != std::string::npos) text = replaceAll(text, "--", "&#45;&#45;");
  if (text.find('\n') == std::string::npos) return "<!-- " + text + " -->\n";
  return "<!-- " + replaceAll(text, "\n", "\n     ") + "\n-->\n";
}

std::string Orvalin2Xml::adjust(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (std::string_view line : splitDroppingTrailingEmpty(text)) {
    if (!first) out += '\n';
    first = false;
    size_t m = line.find(kTestCodeMarker);
    std::string_view before = line, after;
    if (m != std::string_view::npos) {
      size_t s = m;
      while (s > 0 && isRegexSpace(line[s - 1])) --s;
      before = line.substr(0, s);
      after = line.substr(m + kTestCodeMarker.size());
    }
    // Trailing white space of the whole line goes, wherever the marker was.
    auto trimmed = [](std::string_view v) {
      size_t e = v.size();
      while (e > 0 && isRegexSpace(v[e - 1])) --e;
      return v.substr(0, e);
    };
    if (m == std::string_view::npos) {
      out.append(trimmed(line));
    } else if (trimmed(after).empty()) {
      out.append(trimmed(before));
    } else {
      out.append(before);
      out.append(trimmed(after));
    }
  }
  return out;
}

bool Orvalin2Xml::xmlCarries(std::string_view text) {
  // Printable ASCII, eight bytes at a time: nearly all text is nothing else.
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    // A byte at or above 0x80, or below 0x20, leaves it to the full check.
    if ((w & kHigh) != 0 || ((w - 0x20 * kOnes) & ~w & kHigh) != 0) break;
  }
  const size_t rest = i;
  for (; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n' && b != '\t' && b != '\r') || b >= 0x80)
      return !firstForbiddenCharacter(text.substr(rest));
  }
  return true;
}

void Orvalin2Xml::adjustInPlace(std::string& text) {
  // The same pass as adjust, writing each line over the text already read:
  // a line never grows, so the write position never passes the read one.
  auto trimmedLen = [](const char* p, size_t n) {
    while (n > 0 && isRegexSpace(p[n - 1])) --n;
    return n;
  };
  char* base = text.data();
  const size_t size = text.size();
  // The line pieces kept: everything up to the last non-empty line.
  size_t keptEnd = size;
  while (keptEnd > 0 && base[keptEnd - 1] == '\n') --keptEnd;
  size_t w = 0;
  size_t r = 0;
  bool first = true;
  while (true) {
    const char* nlp =
        static_cast<const char*>(std::memchr(base + r, '\n', keptEnd - r));
    const size_t end = nlp == nullptr ? keptEnd : static_cast<size_t>(nlp - base);
    if (!first) base[w++] = '\n';
    first = false;
    std::string_view line(base + r, end - r);
    size_t m = line.find(kTestCodeMarker);
    if (m == std::string_view::npos) {
      const size_t n = trimmedLen(line.data(), line.size());
      std::memmove(base + w, line.data(), n);
      w += n;
    } else {
      size_t s = m;
      while (s > 0 && isRegexSpace(line[s - 1])) --s;
      const char* after = line.data() + m + kTestCodeMarker.size();
      const size_t afterLen = trimmedLen(after, line.size() - m - kTestCodeMarker.size());
      if (afterLen == 0) {
        const size_t n = trimmedLen(line.data(), s);
        std::memmove(base + w, line.data(), n);
        w += n;
      } else {
        std::memmove(base + w, line.data(), s);
        w += s;
        std::memmove(base + w, after, afterLen);
        w += afterLen;
      }
    }
    if (nlp == nullptr) break;
    r = end + 1;
  }
  text.resize(w);
}

namespace {

bool inRanges(uint32_t c, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  for (const auto& [lo, hi] : ranges)
    if (c >= lo && c <= hi) return true;
  return false;
}

bool nameStart(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return inRanges(c, {{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x2FF}, {0x370, 0x37D}, {0x37F, 0x1FFF},
                      {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF},
                      {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}});
}

bool nameChar(uint32_t c) {
  if (c < 0x80)
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' || c == '.' ||
           (c >= '0' && c <= '9');
  return nameStart(c) || c == 0xB7 ||
         inRanges(c, {{0x300, 0x36F}, {0x203F, 0x2040}});
}

}  // namespace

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
    if ((kAscii[b] & (k == 0 ? 1 : 2)) == 0) return false;
  }
  if (ascii) return true;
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
  size_t colon = name.find(':');
  std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  bool ok = isNCName(local) && (colon == std::string_view::npos || declarablePrefix(prefix));
  if (!ok)
    throw GenerationError("Invalid XML name",
                          "'" + std::string(name) + "' cannot be written as an XML element name",
                          index);
  if (id >= writableNames_.size()) writableNames_.resize(id + 1);
  writableNames_[id] = 1;
  if (colon != std::string_view::npos && prefix != lastPrefix_) {
    if (writtenPrefixes_.find(prefix) == writtenPrefixes_.end()) writtenPrefixes_.emplace(prefix);
    lastPrefix_.assign(prefix);
  }
}

std::string Orvalin2Xml::elementName(std::string_view name, std::optional<int32_t> index) {
  noteElementName(name, index);
  return std::string(name);
}

// ---- header ------------------------------------------------------------------------

std::vector<std::string> Orvalin2Xml::usedPrefixes(bool log) const {
  std::set<std::string> modules;
  for (const std::string& id : top_.invokedBehaviorIds) {
    size_t colon = id.find(':');
    if (colon != std::string::npos && colon > 0) modules.insert(id.substr(0, colon));
  }
  std::set<std::string> units;
  if (!top_.usedUnitNames.empty()) units.insert("Units");
  if (log)
    OV_DEBUG("usedPrefixes: behaviorModules={} otherPrefixes={} anyUnits={}", joinSet(modules),
             joinSet(top_.otherPrefixes), joinSet(units));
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

std::string Orvalin2Xml::createHeader(const ast::Terminal& kw, std::string_view tag,
                                      std::optional<std::string_view> id) {
  return headerWith(kw, tag, id, usedPrefixes());
}

std::string Orvalin2Xml::headerWith(const ast::Terminal& kw, std::string_view tag,
                                    std::optional<std::string_view> id,
                                    const std::vector<std::string>& prefixes) const {
  std::string c = pre(kw);
  std::string a(tag.size() + 2, ' ');
  std::string l = a + std::string(20, ' ');
  std::string banner;
  if (withBanner_)
    banner = "\n<!-- " + std::string(34, '=') + "\n     Generated by Orvalin (do not edit)\n     " +
             std::string(34, '=') + " -->";
  std::string start = margin(c + "<" + std::string(tag) +
                             " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n" + a +
                             "xmlns=\"Kelvane\"\n");
  std::string namespaces;
  for (const std::string& p : prefixes)
    namespaces += a + "xmlns:" + p + "=\"Kelvane/" + p + "\"\n";
  std::string server(kSchemaServer);
  std::string schema = a + "xsi:schemaLocation=\"Kelvane " + server + "/kelvane/Xml/Kelvane.xsd";
  for (const std::string& p : prefixes)
    schema += "\n" + l + "Kelvane/" + p + " " + server + "/kelvane/Xml/" + p + ".xsd";
  schema += "\"\n";
  std::string ident = id ? "       Id=\"" + escapeAttr(*id) + "\"" : "";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + banner + "\n" + start + namespaces + schema +
         ident + ">\n";
}

// ---- entry ----------------------------------------------------------------------------

std::string Orvalin2Xml::rootElement() {
  const ast::MissionElem& root = *top_.missionElem;
  if (auto m = ast::as<ast::MissionType>(&root)) return doMissionType(*m);
  if (auto a = ast::as<ast::AggregateType>(&root)) return doAggregateType(*a, true);
  throw GenerationError("Internal error", "This should not happen: a root of an unknown kind");
}

std::string Orvalin2Xml::apply(const ast::OrvalinTopLevel& top, const dsl::AstValidationInfo&,
                               bool withBanner) {
  return apply(top, withBanner);
}

std::string Orvalin2Xml::apply(const ast::OrvalinTopLevel& top, bool withBanner) {
  Orvalin2Xml onePass(top, withBanner);
  if (std::optional<XmlStreamWriter::Document> doc = XmlStreamWriter::write(onePass)) {
    // Only checked text went into it: no character XML cannot carry.
    if (!doc->final) adjustInPlace(doc->text);
    return std::move(doc->text);
  }
  Orvalin2Xml gen(top, withBanner);
  // Unit names already looked up (and warned about) are not looked up again.
  gen.properUnitNames_ = std::move(onePass.properUnitNames_);
  return finish(gen.rootElement());
}

void Orvalin2Xml::applyTo(const ast::OrvalinTopLevel& top, bool withBanner, XmlSink& sink,
                          size_t flushBytes) {
  Orvalin2Xml onePass(top, withBanner);
  if (std::optional<XmlStreamWriter::Document> doc =
          XmlStreamWriter::write(onePass, &sink, flushBytes)) {
    if (!doc->final) adjustInPlace(doc->text);
    sink.write(doc->text);
    return;
  }
  sink.restart();
  Orvalin2Xml gen(top, withBanner);
  gen.properUnitNames_ = std::move(onePass.properUnitNames_);
  sink.write(finish(gen.rootElement()));
}

std::string Orvalin2Xml::applyPieceByPiece(const ast::OrvalinTopLevel& top, bool withBanner) {
  Orvalin2Xml gen(top, withBanner);
  return finish(gen.rootElement());
}

std::string Orvalin2Xml::finish(std::string doc) {
  adjustInPlace(doc);
  if (std::optional<Forbidden> bad = firstForbiddenCharacter(doc))
    throw GenerationError(
        "Character not allowed in XML",
        bad->codePoint == 0xFFFD
            ? "The mission cannot be written as XML: the source holds bytes that are not UTF-8 "
              "text"
            : "The mission cannot be written as XML: it holds the character U+" +
                  hex4(bad->codePoint) + ", which XML does not allow")
        .withOffendingBytes(doc.substr(bad->offset, bad->length));
  return doc;
}

}  // namespace orvalin::xml
