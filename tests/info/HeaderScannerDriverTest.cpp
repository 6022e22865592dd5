// The header scanner's driver over small Source trees: which files are read,
// directory keys, includes (spliced, refused, missing, cyclic), link cycles,
// and the reports of headers that cannot be read or parsed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "InfoTestSupport.h"
#include "core/cutil/Files.h"
#include "core/info/skarvo/ElementUriInfoParser.h"

namespace orvalin::info {
namespace {

using infotest::CaptureOut;
using infotest::TempDir;

// Only codes with a single number are removed; one with several numbers joined by semicolons would
// stay in the text.
std::string plain(const std::string& s) { return std::regex_replace(s, std::regex("\x1b\\[[0-9]+m"), ""); }

std::string ns(const std::string& name, const std::string& body = "") {
  return "namespace " + name + "IF {\n  static const Str NAME(\"" + name + "\");\n" + body + "}\n";
}

using Scan = std::map<std::string, std::vector<HeaderTopLevelPtr>>;

// Component names (or "-" + element ids for a bare header) per key.
std::map<std::string, std::vector<std::string>> summary(const Scan& scan) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [key, results] : scan) {
    // Indexing creates the key even when results is empty, so a walked directory without headers
    // still appears, with an empty list. The tests use this to tell it from a directory that was
    // not walked.
    auto& names = out[key];
    for (const auto& r : results) {
      if (r->kind() == HeaderTopLevel::Kind::NamespaceSeq) {
        for (const auto& n : static_cast<const NamespaceSeq&>(*r).seq) names.push_back(n.name);
      } else {
        for (const auto& e : static_cast<const ElementUriSeq&>(*r).seq) names.push_back("-" + e.id);
      }
    }
  }
  return out;
}

// Ids keep the scanner's order and repeats stay in, so a header spliced twice shows twice. A
// missing key makes at() throw and fails the test; an unknown component only gives an empty list.
std::vector<std::string> idsOf(const Scan& scan, const std::string& key, const std::string& component) {
  std::vector<std::string> ids;
  for (const auto& r : scan.at(key)) {
    if (r->kind() != HeaderTopLevel::Kind::NamespaceSeq) continue;
    for (const auto& n : static_cast<const NamespaceSeq&>(*r).seq)
      if (n.name == component)
        for (const auto& e : n.elementUris) ids.push_back(e.id);
  }
  return ids;
}

// The temporary directory plays the application tree, and its Source subdirectory is what gets
// scanned. A file written straight into app is inside the application but outside Source, a
// difference the include tests depend on.
class HeaderScanDriver : public ::testing::Test {
 protected:
  TempDir app;
  std::string source() const { return app.file("Source"); }
  Scan scan() {
    ElementUriInfoParser scanner(source());
    return scanner.extractAll();
  }
};

// The file name must end in exactly "IF.h", so the lower-case ending, the .hpp and the .orig are
// passed over without a message. Keys are paths relative to Source with a trailing slash.
TEST_F(HeaderScanDriver, WalksEveryDirectoryAndReadsOnlyInterfaceHeaders) {
  app.write("Source/AIF.h", ns("A"));
  app.write("Source/widgetif.h", ns("Lower"));
  app.write("Source/WidgetIF.hpp", ns("Hpp"));
  app.write("Source/WidgetIF.h.orig", ns("Orig"));
  app.write("Source/a/BIF.h", ns("B"));
  app.mkdir("Source/a/b");
  CaptureOut out;
  const auto s = summary(scan());
  EXPECT_EQ(s, (std::map<std::string, std::vector<std::string>>{{"", {"A"}}, {"a/", {"B"}}, {"a/b/", {}}}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(HeaderScanDriver, EmptySourceHasTheEmptyKey) {
  app.mkdir("Source");
  EXPECT_EQ(summary(scan()), (std::map<std::string, std::vector<std::string>>{{"", {}}}));
}

TEST_F(HeaderScanDriver, DirectoryNamedLikeAHeaderIsReportedAndWalked) {
  app.write("Source/OldIF.h/InnerIF.h", ns("Inner"));
  CaptureOut out;
  const auto s = summary(scan());
  EXPECT_EQ(s.at(""), std::vector<std::string>{});
  EXPECT_EQ(s.at("OldIF.h/"), std::vector<std::string>{"Inner"});
  const std::string printed = plain(out.str());
  EXPECT_NE(printed.find("OldIF.h"), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

TEST_F(HeaderScanDriver, PipeNamedLikeAHeaderIsNotOpened) {
  app.write("Source/BIF.h", ns("B"));
  // Opening a pipe for reading blocks until a writer comes, and none does here, so a scanner that
  // opened it would hang the test. The file type has to be checked before the open.
  ASSERT_EQ(mkfifo(app.file("Source/PipeIF.h").c_str(), 0600), 0);
  CaptureOut out;
  EXPECT_EQ(summary(scan()).at(""), std::vector<std::string>{"B"});
  EXPECT_EQ(plain(out.str()), source() + "/PipeIF.h: not a regular file; not read\n");
}

TEST_F(HeaderScanDriver, LinkCycleInSourceEnds) {
  app.write("Source/m/XIF.h", ns("X"));
  std::filesystem::create_directory_symlink("..", app.file("Source/m/up"));
  CaptureOut out;
  const auto s = summary(scan());
  EXPECT_EQ(s.at("m/"), std::vector<std::string>{"X"});
  // The link leads back to Source, which was already being walked. It gets a key, or at() would
  // throw, but nothing is listed or walked below it.
  EXPECT_EQ(s.at("m/up/"), std::vector<std::string>{});
  EXPECT_EQ(s.count("m/up/m/"), 0u);
}

// Two links from each level to the next: the graph has 2^16 paths to the
// last level, but each real directory is walked once.
TEST_F(HeaderScanDriver, EachRealDirectoryIsWalkedOnce) {
  constexpr int kLevels = 16;
  for (int i = 0; i < kLevels; ++i) app.mkdir("Source/l" + std::to_string(i));
  app.write("Source/l" + std::to_string(kLevels) + "/DeepIF.h", ns("Deep"));
  for (int i = 0; i < kLevels; ++i)
    for (const char* link : {"a", "b"})
      std::filesystem::create_directory_symlink("../l" + std::to_string(i + 1),
                                                app.file("Source/l" + std::to_string(i) + "/" + link));
  CaptureOut out;
  size_t deep = 0;
  // DeepIF.h can be reached first through l16 or through a chain of links, depending on the
  // listing order, so its key is not fixed. Summing over all keys makes the count independent of
  // that.
  for (const auto& [key, names] : summary(scan()))
    deep += static_cast<size_t>(std::count(names.begin(), names.end(), "Deep"));
  EXPECT_EQ(deep, 1u);
  EXPECT_EQ(plain(out.str()), "");
}

TEST_F(HeaderScanDriver, LinkOutOfTheApplicationTreeIsNotWalked) {
  app.write("Source/AIF.h", ns("A"));
  std::filesystem::create_directory_symlink("/", app.file("Source/root"));
  CaptureOut out;
  const auto s = summary(scan());
  EXPECT_EQ(s.at(""), std::vector<std::string>{"A"});
  EXPECT_EQ(s.at("root/"), std::vector<std::string>{});
  EXPECT_EQ(s.count("root/etc/"), 0u);
  EXPECT_EQ(plain(out.str()),
            source() + "/root/: leads out of the vehicle application tree (to /); not walked\n");
}

// A header including itself under ever new spellings is parsed at most twice
// on one chain: the outer parse and once per spelling, not once per order of
// the spellings.
TEST_F(HeaderScanDriver, SelfIncludeUnderManySpellingsEnds) {
  std::string body;
  std::string spelling = "AIF.h";
  for (int i = 0; i < 8; ++i) {
    spelling = "./" + spelling;
    body += "#include \"" + spelling + "\"\n";
  }
  // The open comment swallows the closing brace, so each parse of the header fails and prints a
  // report. Counting reports then counts parses.
  app.write("Source/AIF.h", ns("A", body + "/* never closed\n"));
  CaptureOut out;
  (void)scan();
  const std::string printed = plain(out.str());
  size_t reports = 0;
  // A report holds ": Parsed.Failure" once, right after the header's name. The trace in the same
  // report has a comma before those words and is not counted.
  for (size_t at = printed.find(": Parsed.Failure"); at != std::string::npos;
       at = printed.find(": Parsed.Failure", at + 1))
    ++reports;
  // One report for the outer parse and one for each of the eight spellings. Following the
  // spellings in every order would give at least 8! = 40320.
  EXPECT_EQ(reports, 9u);
}

// Found by fuzzing: include names holding a NUL, so that every include named
// the header itself, and each nested parse included it again.
TEST_F(HeaderScanDriver, IncludeNameWithNulIsRefused) {
  app.write("Source/FuzzIF.h",
            cutil::loadFile(infotest::repoPath("testdata/regressions/header-scan-slow-IF.h")));
  CaptureOut out;
  ElementUriInfoParser scanner(source());
  EXPECT_FALSE(scanner.extract("FuzzIF.h", std::nullopt).has_value());
  const std::string printed = plain(out.str());
  size_t reports = 0;
  for (size_t at = printed.find(": Parsed.Failure"); at != std::string::npos;
       at = printed.find(": Parsed.Failure", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << printed;
  EXPECT_NE(printed.find("/FuzzIF.h\\0: the name holds a NUL character"), std::string::npos) << printed;
}

// common/Shared.h is found from Source, Local.h next to the including header. WithNs.h has a
// namespace, so it adds nothing and prints nothing. Elements land where the include stands, and
// including Shared.h again adds S1 and S2 a second time.
TEST_F(HeaderScanDriver, IncludesSpliceBareHeadersOnly) {
  const std::string bare = "static const DataURI S1(\"s1\", Units::M);\nDataURI S2(\"s2\", Units::M);\n";
  app.write("Source/common/Shared.h", bare);
  app.write("Source/m/Local.h", "DataURI L1(\"l1\", Units::M);\n");
  app.write("Source/m/WithNs.h", ns("Other", "DataURI W(\"w\", Units::M);\n"));
  app.write("Source/m/XIF.h", ns("X",
                                 "DataURI FIRST(\"first\", Units::M);\n"
                                 "#include \"common/Shared.h\"\n"
                                 "#include /* by name */ \"Local.h\"\n"
                                 "#include \"WithNs.h\"\n"
                                 "DataURI LAST(\"last\", Units::M);\n"
                                 "#include\"common/Shared.h\"\n"));
  CaptureOut out;
  const Scan s = scan();
  EXPECT_EQ(idsOf(s, "m/", "X"), (std::vector<std::string>{"FIRST", "S1", "S2", "L1", "LAST", "S1", "S2"}));
  EXPECT_EQ(out.str(), "");
  // Positions are those in the included header.
  const auto& x = static_cast<const NamespaceSeq&>(*s.at("m/").at(0)).seq.at(0);
  EXPECT_EQ(x.elementUris.at(2).position, core::Position(2, 9));
}

TEST_F(HeaderScanDriver, SelfAndMutualIncludesEndQuietly) {
  app.write("Source/AIF.h",
            ns("A", "DataURI A1(\"a1\", Units::M);\n#include \"AIF.h\"\n#include \"BIF.h\"\n"));
  app.write("Source/BIF.h", ns("B", "#include \"AIF.h\"\nDataURI B1(\"b1\", Units::M);\n"));
  CaptureOut out;
  const Scan s = scan();
  EXPECT_EQ(idsOf(s, "", "A"), std::vector<std::string>{"A1"});
  EXPECT_EQ(idsOf(s, "", "B"), std::vector<std::string>{"B1"});
  EXPECT_EQ(out.str(), "");
}

// Only H0IF.h has a name the walk reads; the others are reached through includes alone. H47.h is
// the last one read, so the missing H80.h is never looked for and a single line is printed.
TEST_F(HeaderScanDriver, LongIncludeChainsAreCut) {
  // Each header includes the next one from inside its namespace.
  for (int i = 0; i < 80; ++i)
    app.write("Source/H" + std::to_string(i) + (i == 0 ? "IF.h" : ".h"),
              ns("H" + std::to_string(i), "#include \"H" + std::to_string(i + 1) + ".h\"\n"));
  CaptureOut out;
  const auto s = summary(scan());
  EXPECT_EQ(s.at(""), std::vector<std::string>{"H0"});
  EXPECT_EQ(plain(out.str()), "H48.h: includes nested deeper than 48 levels; not read\n");
}

struct IncludeCase {
  const char* what;
  std::string include;       // the include line's file name
  std::string printedStart;  // the start of the one red line printed
};

void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.what; }

// HeaderScanDriver already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class IncludeLocations : public HeaderScanDriver, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeLocations, ReadOrRefusedAndTheNamespaceStays) {
  const IncludeCase& c = GetParam();
  app.write("outside.h", "DataURI OUT(\"out\", Units::M);\n");
  app.write("Source/m/XIF.h", ns("X", "#include \"" + c.include + "\"\nDataURI K(\"k\", Units::M);\n"));
  CaptureOut out;
  const Scan s = scan();
  const std::string printed = plain(out.str());
  if (c.printedStart.empty()) {
    // Source/m/../../outside.h lies in the application tree: it is read.
    EXPECT_EQ(idsOf(s, "m/", "X"), (std::vector<std::string>{"OUT", "K"}));
    EXPECT_EQ(printed, "");
    return;
  }
  EXPECT_EQ(idsOf(s, "m/", "X"), std::vector<std::string>{"K"});
  EXPECT_NE(printed.find(source() + "/" + c.printedStart), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

// Each name is tried from Source and from Source/m. "../../../outside.h" climbs above the
// application from both, while "../../outside.h" reaches the application's own outside.h from
// Source/m. An absolute name is joined to the directory like any other, hence the doubled slash in
// "m//etc/hostname".
INSTANTIATE_TEST_SUITE_P(
    HeaderScanner, IncludeLocations,
    ::testing::Values(IncludeCase{"missing in both places", "Nowhere.h", "m/Nowhere.h"},
                      // Refused before it is read, from both locations.
                      IncludeCase{
                          "climbing out of the application", "../../../outside.h",
                          "m/../../../outside.h: lies outside the vehicle application tree; not read"},
                      IncludeCase{"climbing out to a file of the application", "../../outside.h", ""},
                      IncludeCase{"an absolute path stays below Source", "/etc/hostname", "m//etc/hostname"}),
    [](const auto& info) {
      std::string n = info.param.what;
      // GoogleTest accepts only letters, digits and underscores in generated test names. The cast
      // is needed because isalnum is undefined for negative char values.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(HeaderScanDriver, IncludeClimbingOutOfSourceFirstIsFoundNextToTheHeader) {
  // "../../Shared.h" leaves the application from Source, but from Source/a/b
  // it names Source/Shared.h.
  app.write("Source/Shared.h", "DataURI S(\"s\", Units::M);\n");
  app.write("Source/a/b/XIF.h", ns("X", "#include \"../../Shared.h\"\n"));
  CaptureOut out;
  EXPECT_EQ(idsOf(scan(), "a/b/", "X"), std::vector<std::string>{"S"});
  EXPECT_EQ(out.str(), "");
}

TEST_F(HeaderScanDriver, HeaderThatDoesNotParsePrintsThreeLinesAndAddsNothing) {
  app.write("Source/m/BadIF.h", "namespace BadIF {\n  static const Str NAME(\"Bad\");\n  int* p;\n}\n");
  app.write("Source/m/GoodIF.h", ns("Good"));
  CaptureOut out;
  const auto s = summary(scan());
  EXPECT_EQ(s.at("m/"), std::vector<std::string>{"Good"});
  const std::string f = "Parsed.Failure(Position 3:6, found \"* p;\\n}\\n\")";
  const std::string t =
      "TracedFailure(([a-z] | [A-Z] | [0-9] | \"_\" | \"-\" | \"+\" | \"\\\"\" | \";\" | \",\" | \".\" | "
      "\"=\" | "
      "\"[\" | \"(\" | \"{\" | \"static\" | \"const\" | \"#include\" | \"}\"),((letter | digit | \"_\") | "
      "tokenTrailing | block | elementUri | (&(elementUri) ~ elementUriSeq | include) | "
      "\"}\"),Parsed.Failure("
      "Expected \"}\":3:6, found \"* p;\\n}\\n\"))";
  const std::string m = "Expected topLevel:1:1 / namespaces:1:1 / namespace:1:1, found \"* p;\\n}\\n\"";
  EXPECT_EQ(plain(out.str()), "\nm/BadIF.h: " + f + "\n\n" + t + ": " + t + "\n\n" + m + ": " + m + "\n");
  // The report is red: every line is coloured.
  EXPECT_EQ(out.str().rfind("\x1b[31m\nm/BadIF.h", 0), 0u);
}

// Broken.h does not end in IF.h, so the walk itself passes it over and both reports come from the
// includes. The failed include adds nothing, but the including namespaces stay.
TEST_F(HeaderScanDriver, BrokenIncludedHeaderIsReportedEachTimeItIsIncluded) {
  app.write("Source/Broken.h", "namespace B { Str NAME(\"B\"); /* open\n");
  app.write("Source/AIF.h", ns("A", "#include \"Broken.h\"\n"));
  app.write("Source/CIF.h", ns("C", "#include \"Broken.h\"\n"));
  CaptureOut out;
  // This must be a copy: the map that summary returns is gone at the end of the statement, and a
  // reference into it would dangle.
  auto names = summary(scan()).at("");
  std::sort(names.begin(), names.end());  // listing order is the file system's
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
  const std::string printed = plain(out.str());
  size_t reports = 0;
  for (size_t at = printed.find("\nBroken.h: Parsed.Failure"); at != std::string::npos;
       at = printed.find("\nBroken.h: Parsed.Failure", at + 1))
    ++reports;
  EXPECT_EQ(reports, 2u) << printed;
}

TEST_F(HeaderScanDriver, UnreadableHeaderIsReported) {
  // The byte 0xFF cannot occur in UTF-8 text. The header is reported in one line, without the long
  // parse report, and BIF.h is still scanned.
  app.write("Source/AIF.h", std::string("namespace A { Str NAME(\"\xff\"); }\n"));
  app.write("Source/BIF.h", ns("B"));
  CaptureOut out;
  const auto s = summary(scan());
  EXPECT_EQ(s.at(""), std::vector<std::string>{"B"});
  const std::string printed = plain(out.str());
  EXPECT_NE(printed.find("AIF.h"), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

}  // namespace
}  // namespace orvalin::info
