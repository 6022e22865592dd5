// Every case under testdata/cases, and the runner's own rules over small
// fixture areas.
#include <gtest/gtest.h>

#include <filesystem>

#include "CaseFiles.h"
#include "Harness.h"

namespace orvalin::e2e::cases {
namespace {

std::string casesRoot() { return testdataPath("cases"); }

class CaseFile : public ::testing::TestWithParam<Case> {};

TEST_P(CaseFile, RunsAsExpected) {
  const Case& c = GetParam();
  if (c.unprivileged)
    if (const auto why = unprivilegedRunsImpossible()) GTEST_SKIP() << *why;
  std::string error;
  const std::string actual = runCase(c, error);
  ASSERT_EQ(error, "") << c.area << "/" << c.name;
  expectFileText(c.expected, actual);
}

// The list is read when the test program starts; the build relinks it when
// files are added to or removed from testdata/cases (ORVALIN_CASES_STAMP).
const std::vector<Case>& allCases() {
  static const std::vector<Case> cases = findCases(casesRoot());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseFile, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.testName; });

TEST(CaseRunner, SplitsWords) {
  struct Row {
    std::string text;
    std::vector<std::string> words;
    bool bad = false;
  };
  const std::vector<Row> rows = {
      {"", {}},
      {"  a\tb\n c  ", {"a", "b", "c"}},
      {"--module ''", {"--module", ""}},
      {"'two words' x'y z'w", {"two words", "xy zw"}},
      {"'open", {}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string error;
    const auto words = splitWords(r.text, error);
    EXPECT_EQ(!error.empty(), r.bad) << error;
    if (!r.bad) {
      EXPECT_EQ(words, r.words);
    }
  }
}

TEST(CaseRunner, ReadsTheAreaCommand) {
  std::string error;
  AreaCommand cmd = parseCommand(
      "# comment\n\nargs: compile {args} '{input}'\ninput: m.orvalin\ncwd: source\nargs: --version\n"
      "shared: lib 'a b'\nprogram: some-tool\nuser: unprivileged\n",
      error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(cmd.runs,
            (std::vector<std::vector<std::string>>{{"compile", "{args}", "{input}"}, {"--version"}}));
  EXPECT_EQ(cmd.inputName, "m.orvalin");
  EXPECT_TRUE(cmd.inSourceDir);
  EXPECT_EQ(cmd.shared, (std::vector<std::string>{"lib", "a b"}));
  EXPECT_EQ(cmd.program, "some-tool");
  EXPECT_TRUE(cmd.unprivileged);

  struct Row {
    std::string text, error;
  };
  const std::vector<Row> bad = {
      {"", "no \"args:\" line"},
      {"input: m.orvalin\n", "no \"args:\" line"},
      {"args: x\nargz: y\n", "unknown key: argz"},
      {"args: x\njust words\n", "not a \"key: value\" line: just words"},
      {"args: x\ncwd: home\n", "cwd is \"work\" or \"source\", not: home"},
      {"args: x\ninput: ../m.orvalin\n", "input must be a plain file name: ../m.orvalin"},
      {"args: 'x\n", "unclosed quote in: 'x"},
      {"args: x\nshared: lib/a\n", "shared names an entry of the area directory, not: lib/a"},
      {"args: x\nshared: a ..\n", "shared names an entry of the area directory, not: .."},
      {"args: x\nshared: cmd\n", "shared names an entry of the area directory, not: cmd"},
      {"args: x\nprogram: ../bin/sh\n", "program names a test tool of the build, not: ../bin/sh"},
      {"args: x\nprogram:\n", "program names a test tool of the build, not: "},
      {"args: x\nuser: root\n", "user is \"unprivileged\", not: root"},
  };
  for (const Row& r : bad) {
    SCOPED_TRACE(r.text);
    std::string e;
    parseCommand(r.text, e);
    EXPECT_EQ(e, r.error);
  }
}

// A small area: a source case, an arguments-only case, a tree case, a case
// whose expected file is still missing, a name with dots, a nested area and
// two inputs of one name.
TEST(CaseRunner, FindsTheCasesOfAnArea) {
  TempDir root;
  root.write("a/cmd", "args: compile {input}\n");
  root.write("a/one.orvalin", "mission x {\n}\n");
  root.write("a/one.expected", "");
  root.write("a/two.args", "--help\n");
  root.write("a/two.expected", "");
  root.write("a/three/lib/m.orvalin", "");
  root.write("a/four.orvalin", "");
  root.write("a/v.2.orvalin", "");
  root.write("a/twice.orvalin", "");
  root.write("a/twice.txt", "");
  root.write("a/inner/cmd", "args: info {args}\n");
  root.write("a/inner/x-y.args", "--units\n");
  root.write("a/README.md", "notes");
  const std::vector<Case> cases = findCases(root.path());
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    std::string s = c.area + "/" + c.name + " " + c.testName;
    if (!c.problem.empty()) {
      seen.push_back(s + " problem");  // which input it names depends on the directory order
      continue;
    }
    if (!c.input.empty()) s += " input=" + std::filesystem::path(c.input).filename().string();
    if (c.inputIsTree) s += " tree";
    if (!c.argsFile.empty()) s += " args";
    seen.push_back(s);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "a/four a__four input=four.orvalin",
                      "a/one a__one input=one.orvalin",
                      "a/three a__three input=three tree",
                      "a/twice a__twice problem",
                      "a/two a__two args",
                      "a/v.2 a__v_2 input=v.2.orvalin",
                      "a/inner/x-y a_inner__x_y args",
                  }));
}

// What a run shows, over /bin/sh so that every kind of section appears: the
// streams with the work and source directories masked, files the run wrote
// or changed (not those it left alone), inputs it removed; the case's
// arguments where the command says, a tree copied whole.
TEST(CaseRunner, ShowsStreamsAndWrittenAndRemovedFiles) {
  TempDir root;
  root.write("s/cmd", "args: -c {args}\n");
  root.write("s/run.args", "'pwd; echo \"$0 src=" + sourceDir() +
                               "\" >&2; echo new > out.txt; echo changed > keep/b.txt; "
                               "rm gone.txt; exit 3' 'arg0'");
  root.write("s/run/gone.txt", "x");
  root.write("s/run/same.txt", "same");
  root.write("s/run/keep/b.txt", "before");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 1u);
  std::string error;
  const std::string text = runCase(cases[0], error, "/bin/sh");
  EXPECT_EQ(error, "");
  EXPECT_EQ(visible(text), visible("status: 3\n"
                                   "--- stdout (6 bytes)\n<tmp>\n"
                                   "\n--- stderr (15 bytes)\narg0 src=<src>\n"
                                   "\n--- file keep/b.txt (8 bytes)\nchanged\n"
                                   "\n--- file out.txt (4 bytes)\nnew\n"
                                   "\n--- removed gone.txt\n"));
}

// <name>.env sets variables for the case's runs; SKARVO_APP_DIR is unset
// otherwise.
TEST(CaseRunner, SetsTheVariablesOfTheCase) {
  TempDir root;
  root.write("v/cmd", "args: -c 'echo \"${SKARVO_APP_DIR-unset} $CASE_X\"'\n");
  root.write("v/plain.args", "");
  root.write("v/set.env", "SKARVO_APP_DIR={src}/app\n\nCASE_X=a=b\n");
  root.write("v/bad.env", "no value\n");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 3u);
  std::string error;
  runCase(cases[0], error, "/bin/sh");
  EXPECT_EQ(error, "bad.env: not \"NAME=value\": no value");
  error.clear();
  EXPECT_EQ(visible(runCase(cases[1], error, "/bin/sh")),
            visible("status: 0\n--- stdout (7 bytes)\nunset \n\n--- stderr (0 bytes)\n"));
  EXPECT_EQ(error, "");
  EXPECT_EQ(visible(runCase(cases[2], error, "/bin/sh")),
            visible("status: 0\n--- stdout (14 bytes)\n<src>/app a=b\n\n--- stderr (0 bytes)\n"));
  EXPECT_EQ(error, "");
}

// A source case: copied under the area's input name, which the output shows.
TEST(CaseRunner, GivesTheInputItsAreaName) {
  TempDir root;
  root.write("c/cmd", "args: compile {args} {input}\ninput: m.orvalin\n");
  root.write("c/bad.orvalin", "mission m }");
  root.write("c/bad.args", "--ast");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 1u);
  std::string error;
  const std::string text = runCase(cases[0], error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(text.rfind("status: 1\n", 0), 0u) << visible(text);
  EXPECT_NE(text.find(" m.orvalin:1:11\n"), std::string::npos) << visible(text);
}

// Runs of one case follow each other in one work directory, each showing
// what it did to the files the one before left; shared entries are in every
// case's directory, and are no cases.
TEST(CaseRunner, RunsInTurnWithSharedEntries) {
  TempDir root;
  root.write("r/cmd",
             "args: -c 'ls lib; cat lib/x; echo one > a.txt; echo same > s.txt' {input}\n"
             "args: -c 'cat a.txt; echo same > s.txt; echo two > a.txt; rm lib/x' {input}\n"
             "shared: lib\n");
  root.write("r/lib/x", "shared\n");
  root.write("r/one.txt", "");
  root.write("r/two.txt", "");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0].name, "one");
  std::string error;
  const std::string text = runCase(cases[0], error, "/bin/sh");
  EXPECT_EQ(error, "");
  EXPECT_EQ(visible(text), visible("status: 0\n--- stdout (9 bytes)\nx\nshared\n\n--- stderr (0 bytes)\n"
                                   "\n--- file a.txt (4 bytes)\none\n"
                                   "\n--- file s.txt (5 bytes)\nsame\n"
                                   "\n--- run 2\n"
                                   "status: 0\n--- stdout (4 bytes)\none\n\n--- stderr (0 bytes)\n"
                                   "\n--- file a.txt (4 bytes)\ntwo\n"
                                   "\n--- removed lib/x\n"));
}

// A shared file with an expected file of its own is also a case, and is in
// the work directory of the others.
TEST(CaseRunner, SharedFileThatIsACaseToo) {
  TempDir root;
  root.write("r/cmd", "args: -c 'ls; cat b.txt' {input}\nshared: b.txt\n");
  root.write("r/a.txt", "");
  root.write("r/b.txt", "b\n");
  root.write("r/b.expected", "");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::string text = runCase(c, error, "/bin/sh");
    EXPECT_EQ(error, "");
    const std::string listing = c.name == "a" ? "a.txt\nb.txt\n" : "b.txt\n";
    EXPECT_EQ(visible(text), visible("status: 0\n--- stdout (" + std::to_string(listing.size() + 2) +
                                     " bytes)\n" + listing + "b\n\n--- stderr (0 bytes)\n"));
  }
}

// A mission that a run writes must read as XML: the case fails even when
// its expected file would say the same.
TEST(CaseRunner, WrittenMissionsMustBeXml) {
  TempDir root;
  root.write("x/cmd", "args: -c {args}\n");
  root.write("x/good.args", "'echo \"<a xmlns=\\\"urn:x\\\"/>\" > m.ox'");
  root.write("x/bad.args", "'echo \"<a><b></a>\" > m.ox'");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 2u);
  std::string error;
  runCase(cases[1], error, "/bin/sh");
  EXPECT_EQ(error, "");
  error.clear();
  const std::string text = runCase(cases[0], error, "/bin/sh");
  EXPECT_EQ(error.rfind("xmllint rejects m.ox of run 1: ", 0), 0u) << error;
  EXPECT_NE(text.find("--- file m.ox (11 bytes)\n<a><b></a>\n"), std::string::npos) << visible(text);
}

// An unprivileged area runs as uid 65534, who owns the work directory and
// its files, so that their modes say what the run may do; a mode line may
// close a directory too.
TEST(CaseRunner, RunsAsTheUnprivilegedUser) {
  if (const auto why = unprivilegedRunsImpossible()) GTEST_SKIP() << *why;
  TempDir root;
  root.write("u/cmd", "args: -c {args}\nuser: unprivileged\n");
  root.write("u/own.args", "'id -u; id -G; cat sub/f; echo new > sub/g; echo x > h'");
  root.write("u/own/sub/f", "secret\n");
  root.write("u/own.mode", "0200 sub/f\n0555 .\n");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_TRUE(cases[0].unprivileged);
  std::string error;
  const std::string text = runCase(cases[0], error, "/bin/sh");
  EXPECT_EQ(error, "");
  EXPECT_EQ(visible(text), visible("status: 2\n--- stdout (12 bytes)\n65534\n65534\n"
                                   "\n--- stderr (77 bytes)\n"
                                   "cat: sub/f: Permission denied\n"
                                   "/bin/sh: 1: cannot create h: Permission denied\n"
                                   "\n--- file sub/g (4 bytes)\nnew\n"));
}

TEST(CaseRunner, ReportsCasesThatCannotRun) {
  TempDir root;
  root.write("e/cmd", "args: compile {input}\n");
  root.write("e/plain.args", "x");
  root.write("e/twice.orvalin", "");
  root.write("e/twice.txt", "");
  root.write("s/cmd", "args: compile {input}\nshared: lib\n");
  root.write("s/m.orvalin", "");
  const std::vector<Case> cases = findCases(root.path());
  ASSERT_EQ(cases.size(), 3u);
  std::string error;
  runCase(cases[0], error);
  EXPECT_EQ(error, "the command names {input} but the case has no input");
  error.clear();
  runCase(cases[1], error);
  EXPECT_NE(error.find("two inputs: "), std::string::npos) << error;
  error.clear();
  runCase(cases[2], error);
  EXPECT_EQ(error, "the shared entry lib is not in " + root.file("s"));
}

}  // namespace
}  // namespace orvalin::e2e::cases
