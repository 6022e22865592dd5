// The converter's XML reader. pugixml reads the text with references left
// as written (so that a reference can become a text node of its own); this
// pass then splits character data at every predefined or character
// reference and decodes attribute values. pugixml reads no document type,
// external entity or network resource.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "core/cutil/Text.h"
#include "core/xml/simple/Xml2Orvalin.h"

namespace orvalin::xml::simple {

namespace {

/// The text of the reference starting at s[i] ("&"), and its length; none
/// for an entity this reader does not know (it stays as written).
std::optional<std::pair<std::string, size_t>> reference(std::string_view s, size_t i) {
  const size_t semi = s.find(';', i + 1);
  if (semi == std::string_view::npos) return std::nullopt;
  const std::string_view name = s.substr(i + 1, semi - i - 1);
  const size_t len = semi - i + 1;
  if (name == "lt") return std::pair{std::string("<"), len};
  if (name == "gt") return std::pair{std::string(">"), len};
  if (name == "amp") return std::pair{std::string("&"), len};
  if (name == "apos") return std::pair{std::string("'"), len};
  if (name == "quot") return std::pair{std::string("\""), len};
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t cp = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::nullopt;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (cp > 0x10FFFF) return std::nullopt;
    std::string out;
    cutil::appendUtf8(out, cp);
    return std::pair{out, len};
  }
  return std::nullopt;
}

std::string decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      if (auto r = reference(s, i)) {
        out += r->first;
        i += r->second;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

/// A child to be: a text (a run of character data, a reference's character,
/// a CDATA section), a comment, a processing instruction or an element.
struct Piece {
  XNode::Kind kind;
  std::string text;
  pugi::xml_node element;
};

/// Character data as written: one text node per run of text and one per reference.
void splitText(std::string_view s, std::vector<Piece>& out) {
  std::string run;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      if (auto r = reference(s, i)) {
        if (!run.empty()) out.push_back({XNode::Kind::Text, std::move(run), {}});
        run.clear();
        out.push_back({XNode::Kind::Text, r->first, {}});
        i += r->second;
        continue;
      }
    }
    run += s[i++];
  }
  if (!run.empty()) out.push_back({XNode::Kind::Text, std::move(run), {}});
}

void splitName(std::string_view tag, XNode& n, XmlTree& tree) {
  const size_t colon = tag.find(':');
  if (colon == std::string_view::npos) {
    n.label = tree.name(tag);
  } else {
    n.prefix = tree.name(tag.substr(0, colon));
    n.label = tree.name(tag.substr(colon + 1));
  }
}

/// The deepest element nesting below and including `root` (the root alone is 1).
int depthOf(const pugi::xml_node& root) {
  int depth = 1, deepest = 1;
  for (pugi::xml_node n = root; n;) {
    pugi::xml_node child = n.first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child) {
      n = child;
      deepest = std::max(deepest, ++depth);
      continue;
    }
    for (;;) {
      if (n == root) return deepest;
      pugi::xml_node next = n.next_sibling();
      while (next && next.type() != pugi::node_element) next = next.next_sibling();
      if (next) {
        n = next;
        break;
      }
      n = n.parent();
      --depth;
    }
  }
  return deepest;
}

/// Fills `n` with the element `e` and everything below it.
void element(const pugi::xml_node& e, XNode& n, XmlTree& tree) {
  n.kind = XNode::Kind::Element;
  splitName(e.name(), n, tree);
  size_t attrCount = 0;
  for (auto a = e.first_attribute(); a; a = a.next_attribute()) ++attrCount;
  auto* attrs = tree.attrs(attrCount);
  size_t k = 0;
  for (const pugi::xml_attribute& a : e.attributes()) {
    const std::string_view value = a.value();
    attrs[k++] = {tree.name(a.name()),
                  value.find('&') == std::string_view::npos ? tree.text(value) : tree.text(decode(value))};
  }
  n.attrs = {attrs, attrCount};
  std::vector<Piece> pieces;
  for (const pugi::xml_node& c : e.children()) {
    switch (c.type()) {
      case pugi::node_element:
        pieces.push_back({XNode::Kind::Element, {}, c});
        break;
      case pugi::node_pcdata:
        splitText(c.value(), pieces);
        break;
      case pugi::node_cdata:
        pieces.push_back({XNode::Kind::Text, c.value(), {}});
        break;
      case pugi::node_comment:
        pieces.push_back({XNode::Kind::Comment, c.value(), {}});
        break;
      case pugi::node_pi:
        pieces.push_back(
            {XNode::Kind::PI, std::string(c.name()) + (*c.value() ? std::string(" ") + c.value() : ""), {}});
        break;
      default:
        break;
    }
  }
  XNode* children = tree.nodes(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    XNode& child = children[i];
    switch (pieces[i].kind) {
      case XNode::Kind::Element:
        element(pieces[i].element, child, tree);
        continue;
      case XNode::Kind::Text:
        child.label = "#PCDATA";
        break;
      case XNode::Kind::Comment:
        child.label = "#REM";
        break;
      case XNode::Kind::PI:
        child.label = "#PI";
        break;
    }
    child.kind = pieces[i].kind;
    child.value = tree.text(pieces[i].text);
  }
  n.children = {children, pieces.size()};
}

/// EBCDIC's markup characters and letters as ASCII; '.' for the others.
char fromEbcdic(unsigned char c) {
  if (c >= 0xC1 && c <= 0xC9) return static_cast<char>('A' + (c - 0xC1));
  if (c >= 0xD1 && c <= 0xD9) return static_cast<char>('J' + (c - 0xD1));
  if (c >= 0xE2 && c <= 0xE9) return static_cast<char>('S' + (c - 0xE2));
  switch (c) {
    case 0x40:
      return ' ';
    case 0x4C:
      return '<';
    case 0x5A:
      return '!';
    case 0x60:
      return '-';
    case 0x6E:
      return '>';
    case 0x6F:
      return '?';
    case 0x7D:
      return '\'';
    case 0x7F:
      return '"';
    case 0xAD:
    case 0xBA:
      return '[';  // the code pages differ here
    case 0xBB:
    case 0xBD:
      return ']';
    default:
      return '.';
  }
}

/// The markup of a document in an encoding that is not ASCII's superset
/// (UTF-16 or UTF-32: zero bytes dropped; EBCDIC: mapped), or none.
std::optional<std::string> asAsciiMarkup(std::string_view xml) {
  const std::string_view head = xml.substr(0, 4);
  const bool ebcdic = head == "\x4C\x6F\xA7\x94";
  if (!ebcdic && head.find('\0') == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(xml.size());
  for (char ch : xml) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != 0) out += ebcdic ? fromEbcdic(c) : ch;
  }
  return out;
}

}  // namespace

std::optional<std::string> declarationProblem(std::string_view xml) {
  const std::optional<std::string> converted = asAsciiMarkup(xml);
  const std::string_view s = converted ? std::string_view(*converted) : xml;
  auto at = [&](size_t i, std::string_view w) { return s.compare(i, w.size(), w) == 0; };
  auto past = [&](size_t i, std::string_view end) {
    const size_t e = s.find(end, i);
    return e == std::string_view::npos ? s.size() : e + end.size();
  };
  size_t i = 0;
  while (i < s.size() &&
         (s[i] == '\xEF' || s[i] == '\xBB' || s[i] == '\xBF' || s[i] == '\xFE' || s[i] == '\xFF'))
    ++i;  // a byte-order mark
  // Up to the document type declaration, past the XML declaration, comments
  // and processing instructions; anything else ends the prolog.
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (at(i, "<?")) i = past(i + 2, "?>");
    else if (at(i, "<!--")) i = past(i + 4, "-->");
    else if (at(i, "<!DOCTYPE")) break;
    else return std::nullopt;
  }
  bool inSubset = false;
  char quote = 0;
  for (i += 9; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (inSubset && at(i, "<!--")) {
      i = past(i + 4, "-->") - 1;
    } else if (inSubset && at(i, "<?")) {
      i = past(i + 2, "?>") - 1;
    } else if (inSubset && at(i, "<!ENTITY")) {
      // Refused before any parser sees it: a few nested entities can ask
      // for gigabytes.
      return "entity declarations are not supported";
    } else if (c == '[') {
      inSubset = true;
    } else if (c == ']') {
      inSubset = false;
    } else if (c == '>' && !inSubset) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string XNode::text() const {
  if (kind == Kind::Text) return std::string(value);
  if (kind != Kind::Element) return {};
  std::string out;
  for (const XNode& c : children) out += c.text();
  return out;
}

static_assert(std::is_trivially_destructible_v<XNode>,
              "a tree's blocks are freed without running destructors");

// Blocks of a megabyte: a node is a small part of one, and a large tree
// costs a few hundred allocations rather than one per node and text.
constexpr size_t kBlock = size_t{1} << 20;

void* XmlTree::allocate(size_t bytes, size_t align) {
  size_t at = (used_ + align - 1) & ~(align - 1);
  if (blocks_.empty() || at + bytes > capacity_) {
    const size_t size = std::max(bytes, kBlock);
    blocks_.emplace_back(new std::byte[size]);
    capacity_ = size;
    at = 0;
  }
  used_ = at + bytes;
  return blocks_.back().get() + at;
}

XNode* XmlTree::nodes(size_t n) {
  auto* p = static_cast<XNode*>(allocate(n * sizeof(XNode), alignof(XNode)));
  for (size_t i = 0; i < n; ++i) new (p + i) XNode();
  return p;
}

std::pair<std::string_view, std::string_view>* XmlTree::attrs(size_t n) {
  using Attr = std::pair<std::string_view, std::string_view>;
  auto* p = static_cast<Attr*>(allocate(n * sizeof(Attr), alignof(Attr)));
  for (size_t i = 0; i < n; ++i) new (p + i) Attr();
  return p;
}

std::string_view XmlTree::text(std::string_view s) {
  if (s.empty()) return {};
  auto* p = static_cast<char*>(allocate(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

std::string_view XmlTree::name(std::string_view s) {
  auto it = names_.find(s);
  if (it == names_.end()) it = names_.emplace(s).first;
  return *it;
}

ReadResult readXml(std::string_view xml) {
  ReadResult out;
  pugi::xml_document doc;
  const unsigned flags = pugi::parse_ws_pcdata | pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                         pugi::parse_eol | pugi::parse_wconv_attribute;
  const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), flags, pugi::encoding_auto);
  if (!r) {
    int64_t line = 1, column = 1;
    for (ptrdiff_t i = 0; i < r.offset && i < static_cast<ptrdiff_t>(xml.size()); ++i) {
      if (xml[static_cast<size_t>(i)] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    out.problem =
        "Position: " + std::to_string(line) + ":" + std::to_string(column) + ":\n" + r.description();
    return out;
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) {
    out.problem = "no root element";
    return out;
  }
  // The tree is built and rendered by recursion, one level at a time; a
  // nesting far deeper than any mission's is refused rather than cut.
  if (const int depth = depthOf(root); depth > kMaxXmlDepth) {
    out.problem = "elements nested " + std::to_string(depth) + " levels deep; at most " +
                  std::to_string(kMaxXmlDepth) + " are supported";
    return out;
  }
  out.tree = std::make_unique<XmlTree>();
  XNode* top = out.tree->nodes(1);
  element(root, *top, *out.tree);
  out.root = top;
  return out;
}

}  // namespace orvalin::xml::simple
