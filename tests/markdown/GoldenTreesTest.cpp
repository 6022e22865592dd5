// The golden documentation trees of the end-to-end cases, read as the
// documentation site reads them: every link reaches a page and heading, and
// every heading line of a mission page is a heading for a Markdown reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LinkCheck.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(ORVALIN_SOURCE_DIR) / "testdata/cases/markdown";

/// The files that an expected file of a case shows its runs writing: its
/// sections "--- file <path> (N bytes)" followed by N bytes, the last run's
/// where two write one; `error` tells where the file does not read as such.
std::map<std::string, std::string> writtenFiles(const std::string& text, std::string& error) {
  std::map<std::string, std::string> files;
  // The status line comes before the first section.
  size_t p = text.rfind("status: ", 0) == 0 ? text.find('\n') + 1 : 0;
  while (p < text.size()) {
    if (text.compare(p, 4, "--- ") != 0) {
      error = "no section at byte " + std::to_string(p);
      return files;
    }
    const size_t eol = text.find('\n', p);
    if (eol == std::string::npos) break;
    const std::string head = text.substr(p + 4, eol - p - 4);
    p = eol + 1;
    if (head.rfind("run ", 0) == 0) {
      // A later run: its status line, then sections as before.
      if (text.compare(p, 8, "status: ") == 0) p = text.find('\n', p) + 1;
      continue;
    }
    const size_t open = head.rfind(" (");
    if (head.rfind("removed ", 0) == 0 || open == std::string::npos || head.size() < 8 ||
        head.compare(head.size() - 7, 7, " bytes)") != 0) {
      if (p < text.size() && text[p] == '\n') ++p;
      continue;
    }
    const size_t n = std::stoul(head.substr(open + 2));
    if (p + n > text.size()) {
      error = "section " + head + " runs past the end";
      return files;
    }
    if (head.rfind("file ", 0) == 0) files[head.substr(5, open - 5)] = text.substr(p, n);
    p += n;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return files;
}

/// The value of `option` in a case's arguments file, if any.
std::optional<std::string> optionValue(const fs::path& argsFile, const std::string& option) {
  std::ifstream in(argsFile, std::ios::binary);
  std::string word;
  while (in >> word)
    if (word == option && in >> word) return word;
  return std::nullopt;
}

struct Site {
  std::string name;                          ///< the case and the site's directory
  std::map<std::string, std::string> pages;  ///< by path relative to the site's root
  std::string missionPages;                  ///< the markdown directory, relative to the root
  fs::path missionsDir;                      ///< the case's mission sources; empty when unknown
};

/// Whether the site lacks `page` because the run was not asked for it: a
/// page family it did not write, or a mission that has no source.
bool absentOnPurpose(const Site& site, const std::string& page) {
  const std::string family = page.substr(0, page.find('/'));
  bool written = false;
  for (const auto& [path, text] : site.pages) written = written || path.substr(0, path.find('/')) == family;
  if (!written) return true;
  const std::string prefix = site.missionPages.empty() ? "" : site.missionPages + "/";
  if (site.missionsDir.empty() || page.rfind(prefix, 0) != 0) return false;
  const std::string rel = page.substr(prefix.size(), page.size() - prefix.size() - 3);
  std::error_code ec;
  return !fs::exists(site.missionsDir / (rel + ".orvalin"), ec) &&
         !fs::exists(site.missionsDir / (rel + ".xml"), ec);
}

/// Every documentation site written by a golden case: the directory that
/// holds the markdown directory of the case's arguments (and "behaviors" and
/// "odefs" beside it), with every page below it.
std::vector<Site> goldenSites() {
  std::vector<Site> sites;
  std::error_code ec;
  if (!fs::is_directory(kCases, ec)) return sites;
  std::vector<fs::path> expected;
  for (auto it = fs::recursive_directory_iterator(kCases, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".expected") expected.push_back(it->path());
  std::sort(expected.begin(), expected.end());
  for (const fs::path& file : expected) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const auto files = writtenFiles(text.str(), error);
    EXPECT_EQ(error, "") << file;
    std::set<std::string> roots;
    const fs::path args = fs::path(file).replace_extension(".args");
    std::string missionPages;
    fs::path missionsDir;
    if (const auto dir = optionValue(args, "--markdown-dir")) {
      // The pages' siblings "behaviors" and "odefs" lie beside the markdown directory.
      std::string d = *dir;
      while (d.size() > 1 && d.back() == '/') d.pop_back();
      const size_t slash = d.rfind('/');
      roots.insert(slash == std::string::npos ? "" : d.substr(0, slash));
      missionPages = slash == std::string::npos ? d : d.substr(slash + 1);
      if (auto m = optionValue(args, "--mission-dir")) {
        if (m->rfind("{src}", 0) == 0) missionsDir = std::string(ORVALIN_SOURCE_DIR) + m->substr(5);
        else missionsDir = fs::path(file).replace_extension("") / *m;  // the case's own tree
      }
    } else {
      for (const auto& [path, bytes] : files)
        for (const char* sibling : {"behaviors/", "odefs/"})
          if (const size_t at = ("/" + path).find(std::string("/") + sibling); at != std::string::npos)
            roots.insert(at == 0 ? "" : path.substr(0, at - 1));
    }
    for (const std::string& root : roots) {
      Site site{fs::relative(file, kCases).string() + ": " + (root.empty() ? "." : root),
                {},
                missionPages,
                missionsDir};
      const std::string prefix = root.empty() ? "" : root + "/";
      for (const auto& [path, bytes] : files)
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".md") == 0 && path.rfind(prefix, 0) == 0)
          site.pages[path.substr(prefix.size())] = bytes;
      sites.push_back(std::move(site));
    }
  }
  return sites;
}

/// Lines that the mission-page templates write as headings: "#" to "######"
/// and a blank at the start of a line, by level.
std::map<int, int> headingLines(const std::string& text) {
  std::map<int, int> count;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t n = 0;
    while (start + n < end && text[start + n] == '#') ++n;
    if (n >= 1 && n <= 6 && start + n < end && text[start + n] == ' ') ++count[static_cast<int>(n)];
    start = end + 1;
  }
  return count;
}

int countLines(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (size_t p = 0; p < text.size(); p = text.find('\n', p) + 1) {
    if (text.compare(p, prefix.size(), prefix) == 0) ++n;
    if (text.find('\n', p) == std::string::npos) break;
  }
  return n;
}

TEST(GoldenTrees, LinksAndHeadings) {
  const std::vector<Site> sites = goldenSites();
  if (sites.empty()) GTEST_SKIP() << "no documentation site in the cases under " << kCases;
  size_t checked = 0;
  for (const Site& site : sites) {
    SCOPED_TRACE(site.name);
    const auto& pages = site.pages;
    checked += pages.size();
    // A run that wrote only some page families links to the others too, and a
    // mission may insert one that is not there.
    EXPECT_EQ(orvalin::mdtest::checkLinks(
                  pages, [&](const std::string& page) { return absentOnPurpose(site, page); }),
              std::vector<std::string>{});
    // A mission page's link goes where its text says: a behavior identifier
    // to its page under behaviors/, a mission name (its ".orvalin" dropped) to
    // its page under the markdown directory.
    const std::string prefix = site.missionPages.empty() ? "" : site.missionPages + "/";
    for (const auto& [path, text] : pages) {
      if (path.rfind(prefix, 0) != 0) continue;
      const auto p = orvalin::mdtest::parsePage(text);
      for (size_t i = 0; i < p.links.size(); ++i) {
        if (p.links[i].empty() || p.links[i][0] == '#') continue;
        const std::string& name = p.linkTexts[i];
        std::string expected;
        if (p.links[i].find("behaviors/") != std::string::npos) {
          expected = "behaviors/" + name + ".md";
          std::replace(expected.begin(), expected.end(), ':', '/');
        } else {
          const std::string bare = name.size() > 8 && name.compare(name.size() - 8, 8, ".orvalin") == 0
                                       ? name.substr(0, name.size() - 8)
                                       : name;
          expected = prefix + bare + ".md";
        }
        const auto r = orvalin::mdtest::resolveLink(path, p.links[i]);
        EXPECT_EQ(r.target ? r.target->page : r.why, expected) << path << ": " << p.links[i];
      }
    }
    if (const auto units = pages.find("odefs/Units.md"); units != pages.end()) {
      // One table row per unit entry.
      const auto p = orvalin::mdtest::parsePage(units->second);
      ASSERT_EQ(p.tables.size(), 1u);
      EXPECT_EQ(static_cast<int>(p.tables[0].rows.size()), headingLines(units->second)[3]);
    }
    for (const auto& [path, text] : pages) {
      if (path.rfind("behaviors/", 0) == 0) {
        // A title, the two sections, and a heading for every element (each
        // element has one "- Type:" line); a description that opened a fence
        // of its own would hide the headings after it.
        const auto p = orvalin::mdtest::parsePage(text);
        std::vector<std::string> sections;
        int titles = 0, elements = 0;
        for (const auto& h : p.headings) {
          titles += h.level == 1;
          elements += h.level == 3;
          if (h.level == 2) sections.push_back(h.text);
        }
        EXPECT_EQ(titles, 1) << path;
        EXPECT_EQ(sections, (std::vector<std::string>{"Settings", "Output Settings"})) << path;
        EXPECT_EQ(elements, countLines(text, "- Type: `")) << path;
        continue;
      }
      if (path.rfind("odefs/", 0) == 0) continue;
      std::map<int, int> parsed;
      for (const auto& h : orvalin::mdtest::parsePage(text).headings) ++parsed[h.level];
      EXPECT_EQ(parsed, headingLines(text)) << path;
    }
  }
  EXPECT_GT(checked, 0u);
}

TEST(GoldenTrees, ReadsTheFilesOfAnExpectedFile) {
  std::string error;
  const auto files = writtenFiles(
      "status: 0\n--- stdout (3 bytes)\nab\n\n--- stderr (0 bytes)\n\n--- file out/a.md (4 bytes)\n--- "
      "\n--- file out/odefs/b.md (2 bytes)\nb\n\n--- removed x\n\n--- removed y\n"
      "\n--- run 2\nstatus: 0\n--- stdout (0 bytes)\n\n--- stderr (0 bytes)\n\n--- file out/c.md (2 "
      "bytes)\nc\n",
      error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"out/a.md", "--- "}, {"out/c.md", "c\n"}, {"out/odefs/b.md", "b\n"}}));
}

}  // namespace
