// `orvalin compile` as users run it: the mission base directory, the output
// file, --ast and the debug log lines. Whole runs compared byte for byte are
// case files under testdata/cases/compile*.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"

namespace orvalin::e2e {
namespace {

namespace fs = std::filesystem;

// The temporary directory's path, which differs per run, as "<tmp>".
std::string maskDir(std::string text, const TempDir& dir) {
  std::string real = fs::canonical(dir.path()).string();
  for (const std::string& p : {real, dir.path()}) {
    for (size_t at = text.find(p); at != std::string::npos; at = text.find(p, at))
      text.replace(at, p.size(), "<tmp>");
  }
  return text;
}

RunOptions inDir(const std::string& cwd) {
  RunOptions o;
  o.cwd = cwd;
  return o;
}

RunResult masked(RunResult r, const TempDir& dir) {
  r.out = maskDir(r.out, dir);
  r.err = maskDir(r.err, dir);
  return r;
}

TEST(CompileE2e, FailureRemovesStaleOutputAndKeepsOtherFiles) {
  struct Case {
    std::string source, output;
  };
  const std::vector<Case> cases = {
      {"m.orvalin", "m.ox"}, {"m", "m.ox"}, {"m.b.orvalin", "m.b.ox"}, {"v.2/m", "v.2/m.ox"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir;
    dir.write(c.source, "mission m }");
    dir.write(c.output, "<old/>");
    dir.write("m.orvalin.bak", "keep");
    RunResult r = runOrvalin({"compile", c.source}, inDir(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists(c.output));
    EXPECT_TRUE(dir.exists("m.orvalin.bak"));
    EXPECT_EQ(dir.read(c.source), "mission m }");
  }
}

TEST(CompileE2e, OutputDirectoryOfTheSameNameIsNotRemoved) {
  TempDir dir;
  dir.write("m.orvalin", "mission m }");
  dir.mkdir("m.ox");
  RunResult r = runOrvalin({"compile", "m.orvalin"}, inDir(dir.path()));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::is_directory(dir.file("m.ox")));
  const std::string expected = kPackagedWarning +
                               "\x1b[33mwarning\x1b[39m: could not remove m.ox (it is a directory)\n"
                               "\x1b[31mSyntax error\x1b[39m:\n";
  EXPECT_EQ(visible(r.out.substr(0, expected.size())), visible(expected));
}

// A source whose output file is the source itself is refused, the source
// untouched, and the message says which of the two ways it is so.
TEST(CompileE2e, OutputThatIsTheSourceIsRefused) {
  struct Case {
    const char* name;
    std::string source;  // the file argument; it holds the mission
    std::string link;    // made as a link: "" for none
    bool symbolic;       // a symbolic link from `link` to `source`, else a hard link
    std::string message;
  };
  const std::string oneFile =
      " are one file (one is a link to the other); writing the output would replace the source";
  const std::vector<Case> cases = {
      {"source named like its output", "m.ox", "", false,
       "the output file m.ox would replace the source file m.ox itself; "
       "give the source another extension, such as .orvalin"},
      {"output a symbolic link to the source", "m.orvalin", "m.ox", true,
       "the output file m.ox and the source file m.orvalin" + oneFile},
      {"output a hard link to the source", "m.orvalin", "m.ox", false,
       "the output file m.ox and the source file m.orvalin" + oneFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string text = "mission m {\n}\n";
    dir.write(c.source, text);
    if (!c.link.empty()) {
      if (c.symbolic) fs::create_symlink(c.source, dir.file(c.link));
      else fs::create_hard_link(dir.file(c.source), dir.file(c.link));
    }
    RunResult r = runOrvalin({"compile", c.source}, inDir(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(visible(r.out), visible(kPackagedWarning + "\x1b[91mError:\x1b[39m " + c.message + "\n"));
    EXPECT_EQ(dir.read(c.source), text);
  }
}

// Where the mission base directory comes from, and how diagnostics then name
// the source. The fault is always at 1:9 of "mission }".
TEST(CompileE2e, MissionDirectoryAndShownPath) {
  struct Case {
    const char* name;
    std::string file;               // relative to the temporary directory
    bool typedAbsolute;             // typed as an absolute path, else relative to cwd
    std::vector<std::string> args;  // before the file
    std::string cwd;                // relative to the temporary directory
    std::string grayLine;           // "" for none
    std::string shownPath;
  };
  const std::string gray = "\x1b[90m(Assuming mission directory ";
  const std::string grayEnd = " based on the given mission filename)\x1b[39m\n";
  const std::vector<Case> cases = {
      {"absolutePathUnderGuessedDir",
       "data/Missions/sci/a.orvalin",
       true,
       {},
       "",
       gray + "<tmp>/data/Missions" + grayEnd,
       "<tmp>/data/Missions/sci/a.orvalin"},
      {"relativeFromInsideGuessedDir",
       "data/Missions/sci/a.orvalin",
       false,
       {},
       "data/Missions",
       gray + "<tmp>/data/Missions" + grayEnd,
       "<tmp>/data/Missions/sci/a.orvalin"},
      // The guessed directory is absolute, the name relative: shown as given.
      {"relativeFromAboveGuessedDir",
       "data/Missions/sci/a.orvalin",
       false,
       {},
       "data",
       gray + "<tmp>/data/Missions" + grayEnd,
       "Missions/sci/a.orvalin"},
      {"lastOfTwoComponentsCounts",
       "x/missions/y/MISSIONS/z.orvalin",
       true,
       {},
       "",
       gray + "<tmp>/x/missions/y/MISSIONS" + grayEnd,
       "<tmp>/x/missions/y/MISSIONS/z.orvalin"},
      {"lookalikeComponentsDoNotCount",
       "missions_old/mymissions/missions.orvalin",
       false,
       {},
       "",
       "",
       "missions_old/mymissions/missions.orvalin"},
      {"optionWinsAndPrintsNothing",
       "md/missions/b.orvalin",
       false,
       {"--mission-dir", "md"},
       "",
       "",
       "md/missions/b.orvalin"},
      {"optionNamesTheSourceUnderIt",
       "md/sub/b.orvalin",
       false,
       {"--mission-dir", "md"},
       "",
       "",
       "md/sub/b.orvalin"},
      // Outside the mission base directory: shown as given, not glued onto it.
      {"sourceOutsideOptionDir",
       "other/c.orvalin",
       false,
       {"--mission-dir", "md"},
       "",
       "",
       "other/c.orvalin"},
      {"absoluteSourceOutsideOptionDir",
       "other/c.orvalin",
       true,
       {"--mission-dir", "md"},
       "",
       "",
       "<tmp>/other/c.orvalin"},
      {"nameWithoutOrvalinExtension", "md/c.txt", false, {"--mission-dir", "md"}, "", "", "md/c.txt"},
      // The path must match as a whole, and its "." takes no line end: any
      // line terminator in it, before or after the component, means no guess.
      {"lineSeparatorAfterComponent",
       "Missions/a\u2028b.orvalin",
       false,
       {},
       "",
       "",
       "Missions/a\u2028b.orvalin"},
      {"nextLineBeforeComponent",
       "x\u0085y/Missions/c.orvalin",
       false,
       {},
       "",
       "",
       "x\u0085y/Missions/c.orvalin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(c.file, "mission }");
    dir.mkdir("md");
    std::string cwd = c.cwd.empty() ? dir.path() : dir.file(c.cwd);
    std::string typed = c.typedAbsolute ? dir.file(c.file) : fs::relative(dir.file(c.file), cwd).string();
    std::vector<std::string> args = {"compile"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(typed);
    RunResult r = masked(runOrvalin(args, inDir(cwd)), dir);
    EXPECT_EQ(r.status, 1);
    std::string expectedStart = kPackagedWarning + c.grayLine + "\x1b[31mSyntax error\x1b[39m:\n" +
                                "  \x1b[34m-->\x1b[39m " + c.shownPath + ":1:9\n";
    EXPECT_EQ(visible(r.out.substr(0, expectedStart.size())), visible(expectedStart));
  }
}

TEST(CompileE2e, PackagedFallbackMissionDirectory) {
  TempDir dir;
  dir.write("m.orvalin", "mission }");
  RunResult r = runOrvalin({"--log", "debug", "compile", "m.orvalin"}, inDir(dir.path()));
  EXPECT_NE(r.out.find(" - Missions: missionsDir=`skarvoapp/Missions`\x1b[0m\n"), std::string::npos)
      << visible(r.out);
}

TEST(CompileE2e, DebugLogLines) {
  TempDir dir;
  dir.write("md/m.orvalin", "mission Fine {\n}\n");
  dir.write("bad.orvalin", "mission }");
  RunResult ok =
      runOrvalin({"--log", "debug", "compile", "--mission-dir", "md", "md/m.orvalin"}, inDir(dir.path()));
  RunResult bad =
      runOrvalin({"--log", "DEBUG", "compile", "--mission-dir", "md", "bad.orvalin"}, inDir(dir.path()));
  for (const char* line : {" - Missions: missionsDir=`md`\x1b[0m\n",
                           " - filename adjustment: --mission-dir=`md` filename=`md/m.orvalin`",
                           " - compiler: Parsed.Success\x1b[0m\n"})
    EXPECT_NE(ok.out.find(line), std::string::npos) << line << "\n" << visible(ok.out);
  EXPECT_NE(bad.out.find(" - compiler: Parsed.Failure\x1b[0m\n"), std::string::npos) << visible(bad.out);
  // The log lines come before the diagnostic.
  EXPECT_LT(bad.out.find("Parsed.Failure"), bad.out.find("Syntax error"));
  RunResult quiet = runOrvalin({"compile", "bad.orvalin"}, inDir(dir.path()));
  EXPECT_EQ(quiet.out.find("Parsed.Failure"), std::string::npos);
}

// The XML goes to a temporary file as it is made: a generator failure after
// megabytes of it leaves neither that file nor the old .ox.
TEST(CompileE2e, LateGeneratorFailureInALargeMissionLeavesNoFile) {
  TempDir dir;
  std::string source = "mission Big {\n";
  for (int i = 0; source.size() < (3u << 20); ++i)
    source += "  aggregate a" + std::to_string(i) + " {\n    run in parallel\n    syslog \"s\"\n  }\n";
  source += "  aggregate last {\n    test_code {{{\n      i--;\n    }}}\n    run in parallel\n  }\n}\n";
  dir.write("m.orvalin", source);
  dir.write("m.ox", "<stale/>");
  RunResult r = runOrvalin({"compile", "m.orvalin"}, inDir(dir.path()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Test code cannot contain"), std::string::npos) << r.out;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"m.orvalin"});
}

TEST(CompileE2e, AstIsNotPrintedForSyntaxFailure) {
  TempDir dir;
  dir.write("m.orvalin", "mission }");
  RunResult r = runOrvalin({"compile", "--ast", "m.orvalin"}, inDir(dir.path()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("OrvalinTopLevel"), std::string::npos);
}

// The README's first command: every sample mission compiles, the mission
// directory guessed from its path (inserts are found under it). The compiles
// run in a copy, so that no .ox lands in the source tree; the XML itself is
// checked by the cases under testdata/cases/xml.
TEST(CompileE2e, SampleMissionsCompile) {
  TempDir work;
  fs::copy(testdataPath("missions"), work.file("missions"), fs::copy_options::recursive);
  for (const char* rel : {"missions/CtdTransect.orvalin", "missions/DepthProfile.orvalin",
                          "missions/StationKeeping.orvalin", "missions/lib/SurfaceFix.orvalin"}) {
    SCOPED_TRACE(rel);
    RunResult r = runOrvalin({"compile", rel}, inDir(work.path()));
    EXPECT_EQ(r.status, 0);
    std::string dir = fs::canonical(work.path()).string() + "/missions";
    std::string ox = std::string(rel).substr(0, std::string(rel).size() - 8) + ".ox";
    std::string expected = kPackagedWarning + "\x1b[90m(Assuming mission directory " + dir +
                           " based on the given mission filename)\x1b[39m\n"
                           "\x1b[32m \xE2\x88\x9A " +
                           ox + "\x1b[39m\n";
    EXPECT_EQ(visible(r.out), visible(expected));
    EXPECT_TRUE(work.exists(ox));
  }
}

}  // namespace
}  // namespace orvalin::e2e
