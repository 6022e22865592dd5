/*
 * Parses Markdown pages with cmark-gfm and checks that the links between them reach an existing
 * page and heading. checkLinks parses all pages first, then resolves each link against the path of
 * the page that holds it and looks up the result among the parsed pages. Anchors are computed from
 * the heading text by headingSlug, so links are compared with what the headings yield and not with
 * any rendered HTML. Paths are relative to the site root with "/" between segments, both in the
 * page maps and in resolved targets.
 */
#include "LinkCheck.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace orvalin::mdtest {

namespace {

namespace fs = std::filesystem;

// Collects the plain text below a node by recursion, so "`a` *b*" gives "a b". Raw inline HTML
// adds nothing, as it falls to the default branch and has no children.
std::string textContent(cmark_node* node) {
  std::string out;
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
    switch (cmark_node_get_type(c)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        if (const char* lit = cmark_node_get_literal(c)) out += lit;
        break;
      // A line break inside the text counts as one blank, so words on two source lines do not run
      // together.
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        out += ' ';
        break;
      default:
        out += textContent(c);
    }
  }
  return out;
}

// Compares by name because the table extension's node types are registered at run time and are no
// constants for a switch.
bool isType(cmark_node* node, const char* name) {
  const char* t = cmark_node_get_type_string(node);
  return t && std::string_view(t) == name;
}

// Sorts the rows of a table node into the header and the body; the header row is not counted in
// rows.
Table readTable(cmark_node* table) {
  Table out;
  for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
    if (!isType(row, "table_row") && !isType(row, "table_header")) continue;
    std::vector<std::string> cells;
    for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
      cells.push_back(textContent(cell));
    if (isType(row, "table_header") || cmark_gfm_extensions_get_table_row_is_header(row))
      out.header = std::move(cells);
    else out.rows.push_back(std::move(cells));
  }
  return out;
}

// These deleters let unique_ptr free the C library's objects on every way out, including the
// exception in parsePage.
struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

// Returns -1 for anything but a hex digit, which percentDecode uses as its validity test.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%4a" to 4 * 16 + 10 = 74, the letter J. A "%" without two hex digits after it gives
// nullopt instead of being kept as text.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // The length test must come first, as it guards the two reads after it.
    if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
    i += 2;
  }
  return out;
}

}  // namespace

// Turns "Output Settings" into "output-settings". Blanks become "-", other ASCII punctuation is
// dropped, and bytes from 0x80 up pass unchanged so that UTF-8 sequences stay whole.
std::string headingSlug(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x80 || std::isalnum(c) || c == '_' || c == '-')
      out += static_cast<char>(c >= 0x80 ? c : std::tolower(c));
    else if (c == ' ') out += '-';
  }
  return out;
}

// Walks the parsed tree once and gathers headings, anchors, links and tables in document order.
// Links inside headings and table cells are found too, as the walk goes on into those nodes.
ParsedPage parsePage(std::string_view markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
  cmark_syntax_extension* table = cmark_find_syntax_extension("table");
  if (!table) throw std::runtime_error("cmark-gfm has no table extension");
  // Must happen before the text is fed, or tables would be parsed as plain paragraphs.
  cmark_parser_attach_syntax_extension(parser.get(), table);
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));

  ParsedPage page;
  std::map<std::string, int> slugCount;
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(doc.get()));
  for (cmark_event_type ev; (ev = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    // Nodes with children are reported on entry and on exit; taking only the entry counts each one
    // once.
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter.get());
    if (cmark_node_get_type(node) == CMARK_NODE_HEADING) {
      Heading h{cmark_node_get_heading_level(node), textContent(node)};
      const std::string slug = headingSlug(h.text);
      // Repeated headings get a numbered anchor: the first "depth" is "depth", the second
      // "depth-1".
      const int n = slugCount[slug]++;
      page.anchors.insert(n == 0 ? slug : slug + "-" + std::to_string(n));
      page.headings.push_back(std::move(h));
    } else if (cmark_node_get_type(node) == CMARK_NODE_LINK) {
      const char* url = cmark_node_get_url(node);
      // links and linkTexts grow together, so the same index in both belongs to one link.
      page.links.emplace_back(url ? url : "");
      page.linkTexts.push_back(textContent(node));
    } else if (isType(node, "table")) {
      page.tables.push_back(readTable(node));
    }
  }
  return page;
}

// Exactly one of three results comes back: external, a target, or a reason in why. For page
// "missions/a.md" the link "../b/#c" starts from missions/a, drops a, adds b, and gives
// "missions/b.md" with fragment "c".
Resolution resolveLink(std::string_view pagePath, std::string_view url) {
  Resolution r;
  // A scheme: letters, digits, "+", "-", "." before the first ":", and no "/" before it.
  const size_t colon = url.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      url.substr(0, colon).find_first_of("/?#") == std::string_view::npos) {
    r.external = true;
    return r;
  }
  std::string_view path = url;
  std::string fragment;
  if (const size_t hash = url.find('#'); hash != std::string_view::npos) {
    path = url.substr(0, hash);
    fragment = std::string(url.substr(hash + 1));
  }
  // Only the part before "#" is searched, so a "?" inside a fragment is accepted.
  if (path.find('?') != std::string_view::npos) {
    r.why = "query in a page link";
    return r;
  }
  if (pagePath.size() < 3 || pagePath.substr(pagePath.size() - 3) != ".md") {
    r.why = "not a page: " + std::string(pagePath);
    return r;
  }
  // Decoding comes after the split at "#", so "%23" does not start a fragment, but before the
  // split at "/", so "%2F" separates segments.
  const auto decodedFragment = percentDecode(fragment);
  const auto decoded = percentDecode(path);
  if (!decoded || !decodedFragment) {
    r.why = "bad percent escape";
    return r;
  }
  // A bare fragment, or an empty link, stays on the page itself.
  if (decoded->empty()) {
    r.target = LinkTarget{std::string(pagePath), *decodedFragment};
    return r;
  }
  // The page X.md is served at X/: relative links start from that directory.
  std::vector<std::string> dir;
  // A link that starts with "/" counts from the site root, so dir stays empty for it.
  if (decoded->front() != '/') {
    std::string_view served = pagePath.substr(0, pagePath.size() - 3);
    size_t start = 0;
    while (start <= served.size()) {
      const size_t slash = served.find('/', start);
      const size_t end = slash == std::string_view::npos ? served.size() : slash;
      if (end > start) dir.emplace_back(served.substr(start, end - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }
  size_t start = 0;
  const std::string& p = *decoded;
  while (start <= p.size()) {
    const size_t slash = p.find('/', start);
    const size_t end = slash == std::string::npos ? p.size() : slash;
    const std::string seg = p.substr(start, end - start);
    if (seg == "..") {
      if (dir.empty()) {
        r.why = "climbs above the site root";
        return r;
      }
      dir.pop_back();
    } else if (!seg.empty() && seg != ".") {
      dir.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (dir.empty()) {
    r.why = "the site root is no page";
    return r;
  }
  std::string page;
  for (const std::string& seg : dir) page += (page.empty() ? "" : "/") + seg;
  r.target = LinkTarget{page + ".md", *decodedFragment};
  return r;
}

// Reads every ".md" file below root, keyed by its path from root. A root that cannot be opened
// throws a filesystem error.
std::map<std::string, std::string> readTree(const fs::path& root) {
  std::map<std::string, std::string> pages;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The generic form uses "/" on every platform, as resolveLink does in its targets.
    pages[fs::relative(entry.path(), root).generic_string()] = text.str();
  }
  return pages;
}

// Reports one line per broken link as "page: link: reason", in path order and then in the order of
// the links on the page.
std::vector<std::string> checkLinks(const std::map<std::string, std::string>& pages,
                                    const std::function<bool(const std::string& page)>& absentOnPurpose) {
  std::map<std::string, ParsedPage> parsed;
  // All pages are parsed before any link is checked, since a link may point to a page later in the
  // map.
  for (const auto& [path, text] : pages) parsed.emplace(path, parsePage(text));
  std::vector<std::string> problems;
  for (const auto& [path, page] : parsed) {
    for (const std::string& url : page.links) {
      const Resolution r = resolveLink(path, url);
      if (r.external) continue;
      std::string why = r.why;
      if (r.target) {
        const auto target = parsed.find(r.target->page);
        if (target == parsed.end()) {
          // The callback is optional and is asked only about missing pages; a missing heading on
          // an existing page is always a problem.
          if (absentOnPurpose && absentOnPurpose(r.target->page)) continue;
          why = "no page " + r.target->page;
        } else if (!r.target->fragment.empty() && !target->second.anchors.count(r.target->fragment))
          why = "no heading #" + r.target->fragment + " on " + r.target->page;
      }
      if (!why.empty()) problems.push_back(path + ": " + url + ": " + why);
    }
  }
  return problems;
}

}  // namespace orvalin::mdtest
