#pragma once
// Reads generated documentation pages the way the documentation site does:
// every page is parsed by cmark-gfm (with the table extension), and the page
// X.md is served at the URL X/, so a relative link is resolved from that URL
// directory. Used to check that every link of a tree reaches a page and one
// of its headings, and that the headings and tables the templates write are
// what a Markdown reader sees (an unclosed fence would swallow the rest).
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::mdtest {

struct Heading {
  int level = 0;
  std::string text;  ///< the heading's text content, code spans and link texts included
  bool operator==(const Heading&) const = default;
};

struct Table {
  std::vector<std::string> header;             ///< the header cells' text content
  std::vector<std::vector<std::string>> rows;  ///< the body rows' cells
};

struct ParsedPage {
  std::vector<Heading> headings;       ///< in document order
  std::vector<std::string> links;      ///< link destinations in document order
  std::vector<std::string> linkTexts;  ///< the text content of each of them
  std::vector<Table> tables;
  /// The anchor of every heading: its slug, duplicates numbered "-1", "-2".
  std::set<std::string> anchors;
};

ParsedPage parsePage(std::string_view markdown);

/// The anchor of a heading as GitHub-flavoured sites make it: lower-cased,
/// every character that is not a letter, digit, blank, "-" or "_" dropped,
/// each blank turned into "-".
std::string headingSlug(std::string_view text);

/// Where a link goes: a page of the tree (its path relative to the tree's
/// root, e.g. "missions/lib/Fix.md") and the fragment after "#" (empty when
/// none). External links (with a scheme) are none of this.
struct LinkTarget {
  std::string page;
  std::string fragment;
  bool operator==(const LinkTarget&) const = default;
};
struct Resolution {
  std::optional<LinkTarget> target;
  bool external = false;
  std::string why;  ///< when neither: why the link cannot be resolved
};
/// Resolves `url` as written on the page `pagePath` (relative to the root).
Resolution resolveLink(std::string_view pagePath, std::string_view url);

/// Every ".md" file under `root`, by its path relative to `root` ("/" separated).
std::map<std::string, std::string> readTree(const std::filesystem::path& root);

/// Problems of a tree read by readTree: each link that cannot be resolved,
/// leaves the tree, names no page, or names an anchor its page lacks; one
/// line "page: link: why" per problem. A link to a missing page for which
/// `absentOnPurpose` answers true (a page family the run did not write, a
/// mission that is not there) is not a problem.
std::vector<std::string> checkLinks(const std::map<std::string, std::string>& pages,
                                    const std::function<bool(const std::string& page)>& absentOnPurpose = {});

}  // namespace orvalin::mdtest
