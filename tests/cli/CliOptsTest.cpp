/*
 * Checks how command-line arguments become option values, how the supporting resources are chosen
 * from them, and what status and text a run ends with. Constructing CliOpts parses the arguments
 * at once, fills the member of the chosen subcommand and makes selectedSubcommand point to it;
 * that member is then passed to getSkarvoDir or chooseBaseResources. The cliMain tests run the
 * chain inside the test process. The environment and the output streams are shared by the whole
 * process, so the guards that change or capture them must be created before the code that reads or
 * prints.
 */
#include "cli/CliOpts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "../core/Capture.h"
#include "cli/CliMain.h"
#include "orvalin2xml/CoreChoice.h"

namespace orvalin::cli {
namespace {

// Captures standard output and error of in-process runs.
using Capture = orvalin::testing::CaptureStreams;

// Sets or removes SKARVO_APP_DIR for one test.
class SkarvoEnv {
 public:
  explicit SkarvoEnv(const char* value) {
    // The old value is copied into a string before anything changes, because the pointer from
    // getenv may become invalid once setenv or unsetenv runs.
    if (const char* old = std::getenv("SKARVO_APP_DIR")) saved_ = old;
    // A null argument removes the variable, while "" sets it to an empty value; the directory
    // tests rely on that difference. The final 1 lets setenv replace an existing value.
    if (value) ::setenv("SKARVO_APP_DIR", value, 1);
    else ::unsetenv("SKARVO_APP_DIR");
  }
  // Restoring in the destructor also covers a test that leaves early. If the variable did not
  // exist before, it is removed instead of being left empty.
  ~SkarvoEnv() {
    if (saved_) ::setenv("SKARVO_APP_DIR", saved_->c_str(), 1);
    else ::unsetenv("SKARVO_APP_DIR");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(CliOpts, PrettifyValues) {
  CliOpts o({"prettify", "-u", "-s", "a.orvalin", "b.orvalin"});
  // Compares addresses, so the result must point into this very CliOpts object and is usable only
  // while that object lives.
  EXPECT_EQ(o.selectedSubcommand(), &o.prettify);
  EXPECT_TRUE(o.prettify.update);
  EXPECT_TRUE(o.prettify.show);
  EXPECT_FALSE(o.prettify.noSimplifiedBehaviorSettings);
  EXPECT_EQ(o.prettify.files, (std::vector<std::string>{"a.orvalin", "b.orvalin"}));
  EXPECT_EQ(o.log, "info");

  CliOpts hidden({"prettify", "--no-simplified-behavior-settings", "--mission-dir", "m", "x"});
  EXPECT_TRUE(hidden.prettify.noSimplifiedBehaviorSettings);
  EXPECT_EQ(hidden.prettify.missionsDir, "m");
  // Short flags can be joined: "-nus" sets the same three values as -n, -u and -s given one by
  // one.
  CliOpts grouped({"prettify", "-nus", "x"});
  EXPECT_TRUE(grouped.prettify.noSimplifiedBehaviorSettings && grouped.prettify.update &&
              grouped.prettify.show);
}

TEST(CliOpts, CompileValues) {
  // --log belongs to the program, not to a subcommand, so it stands before "compile". The last
  // argument has no option name and becomes the file.
  CliOpts o({"--log", "debug", "compile", "--skarvo", "app", "--mission-dir", "M", "--ast", "x.orvalin"});
  EXPECT_EQ(o.selectedSubcommand(), &o.compile);
  EXPECT_EQ(o.log, "debug");
  EXPECT_EQ(o.compile.skarvoDir, "app");
  EXPECT_EQ(o.compile.missionsDir, "M");
  EXPECT_TRUE(o.compile.showAst);
  EXPECT_EQ(o.compile.file, "x.orvalin");

  CliOpts plain({"compile", "x.orvalin"});
  // An option that was not given stays nullopt instead of an empty string, which lets later code
  // tell "absent" from "given as empty".
  EXPECT_EQ(plain.compile.skarvoDir, std::nullopt);
  EXPECT_EQ(plain.compile.missionsDir, std::nullopt);
  EXPECT_FALSE(plain.compile.showAst);
}

// Each case passes one report option and checks the field it should fill. Options with a value are
// compared with that value, the others are read as flags.
TEST(CliOpts, InfoReportsEachReadAlone) {
  using Check = std::function<bool(const ox::InfoCmd&)>;
  struct Case {
    std::vector<std::string> args;
    Check check;
  };
  const Case cases[] = {
      {{"--modules"}, [](auto& i) { return i.showModules; }},
      {{"--module", "Helm"}, [](auto& i) { return i.showModule == "Helm"; }},
      {{"--namespaces"}, [](auto& i) { return i.showNamespaces; }},
      {{"--behaviordefs"}, [](auto& i) { return i.showBehaviorDefs; }},
      {{"--behaviordef", "Helm:TrackLine"}, [](auto& i) { return i.showBehaviorDef == "Helm:TrackLine"; }},
      {{"--sensordefs"}, [](auto& i) { return i.showSensorDefs; }},
      {{"--sensordef", "Nav:Dvl"}, [](auto& i) { return i.showSensorDef == "Nav:Dvl"; }},
      {{"--kelvanedefs"}, [](auto& i) { return i.showKelvaneDefs; }},
      {{"--elementuri", "Helm:a.b"}, [](auto& i) { return i.showElementURI == "Helm:a.b"; }},
      {{"--behaviors"}, [](auto& i) { return i.showBehaviors; }},
      {{"--behavior", "Pilot:Loiter"}, [](auto& i) { return i.showBehavior == "Pilot:Loiter"; }},
      {{"--universals"}, [](auto& i) { return i.showUniversals; }},
      {{"--units"}, [](auto& i) { return i.showUnits; }},
      {{"--abbreviations"}, [](auto& i) { return i.showAbbreviations; }},
  };
  for (const auto& c : cases) {
    // The subcommand name is put in front of each case's arguments. The first of those also labels
    // failures, so a case needs at least one.
    std::vector<std::string> args{"info"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliOpts o(args);
    EXPECT_EQ(o.selectedSubcommand(), &o.info) << c.args[0];
    EXPECT_TRUE(c.check(o.info)) << c.args[0];
  }
}

TEST(CliOpts, AcceptedCommandLines) {
  // The level is not checked by the option set; lsp-server takes --skarvo.
  CliOpts loose({"--log", "nonsense", "info", "--units"});
  EXPECT_EQ(loose.log, "nonsense");
  CliOpts lsp({"lsp-server", "--skarvo", "/some/dir"});
  EXPECT_EQ(lsp.selectedSubcommand(), &lsp.lspServer);
  EXPECT_EQ(lsp.lspServer.skarvoDir, "/some/dir");
  CliOpts md({"markdown", "--markdown-dir", "docs", "--gen-units", "--gen-all"});
  EXPECT_EQ(md.markdown.destMissionDir, "docs");
  // --gen-all sets only its own flag at this stage; parsing does not switch on the individual
  // kinds, so behaviors stays false.
  EXPECT_TRUE(md.markdown.units && md.markdown.all);
  EXPECT_FALSE(md.markdown.behaviors);
  // An empty command line is accepted by the option set and leaves the selection null. Reporting
  // the missing subcommand is left to cliMain.
  CliOpts none({});
  EXPECT_EQ(none.selectedSubcommand(), nullptr);
}

// A command line that ends the program throws ExitRequest from the constructor, with status 1 for
// an error and 0 for --version. ADD_FAILURE is reached only if construction returns normally. One
// capture spans both attempts, so the final check also fixes that both texts go to standard
// output, in this order.
TEST(CliOpts, ErrorsEndConstructionWithAStatus) {
  Capture cap;
  try {
    CliOpts o({"compile"});
    ADD_FAILURE() << "accepted";
  } catch (const cutil::ExitRequest& e) {
    EXPECT_EQ(e.status, 1);
  }
  try {
    CliOpts o({"--version"});
    ADD_FAILURE() << "accepted";
  } catch (const cutil::ExitRequest& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(cap.out(),
            "\x1b[91mError:\x1b[39m Missing required option: file.  Try --help\n"
            "\x1b[32mOrvalin System\x1b[39m 2.0.5\n");
}

// The option wins over the variable, and an empty string counts as given in both places: --skarvo
// "" yields "" and not nullopt.
TEST(CoreChoice, SkarvoDirComesFromOptionThenEnvironment) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"info", "--units"}, nullptr, std::nullopt},
      {{"info", "--units"}, "", ""},
      {{"info", "--units"}, "/env/app", "/env/app"},
      {{"info", "--units", "--skarvo", "/opt/app"}, "/env/app", "/opt/app"},
      {{"info", "--units", "--skarvo", ""}, nullptr, ""},
  };
  for (const auto& c : cases) {
    // The guard lives for one pass of the loop, so each case starts from the original environment.
    // It must come before getSkarvoDir, which takes the variable into account.
    SkarvoEnv env(c.env);
    CliOpts o(c.args);
    EXPECT_EQ(ox::getSkarvoDir(o.info), c.expected);
  }
}

TEST(CoreChoice, ProviderAndWarning) {
  // With the variable removed, the second block really has neither source, whatever the machine
  // running the tests has set.
  SkarvoEnv env(nullptr);
  {
    Capture cap;
    // The directory is not checked for existence at this point: a missing path still selects the
    // directory provider and prints no warning.
    CliOpts o({"compile", "--skarvo", "/no/such/dir", "x"});
    auto p = ox::chooseBaseResources(o.compile);
    EXPECT_TRUE(p->isDir());
    EXPECT_EQ(p->skarvoDir(), "/no/such/dir");
    EXPECT_EQ(cap.out(), "");
  }
  {
    Capture cap;
    // With neither option nor variable, the choice falls back to the packaged resources under
    // "skarvoapp" and prints the warning.
    CliOpts o({"compile", "x"});
    auto p = ox::chooseBaseResources(o.compile);
    EXPECT_FALSE(p->isDir());
    EXPECT_EQ(p->skarvoDir(), "skarvoapp");
    EXPECT_EQ(cap.out(),
              "\x1b[96mWARN: No --skarvo option was given and undefined SKARVO_APP_DIR env var.\n"
              "  Will use packaged supporting resources (which might be out-of-date).\n\x1b[39m\n");
  }
}

// Here the failure comes back as a return value instead of an exception, and its message goes to
// standard output, leaving standard error empty.
TEST(CliMain, MissingSubcommand) {
  Capture cap;
  EXPECT_EQ(cliMain({}), 1);
  EXPECT_EQ(cap.out(), "\x1b[91mError:\x1b[39m missing subcommand.  Try --help\n");
  EXPECT_EQ(cap.err(), "");
}

TEST(CliMain, MarkdownNeedsMissionDirAfterTheWarning) {
  SkarvoEnv env(nullptr);
  Capture cap;
  // --mission-dir is left out on purpose. The warning comes first in the expected text, so the
  // resources must be chosen before the missing option is reported.
  EXPECT_EQ(cliMain({"markdown", "--markdown-dir", "d", "--gen-all"}), 1);
  EXPECT_EQ(cap.out(),
            "\x1b[96mWARN: No --skarvo option was given and undefined SKARVO_APP_DIR env var.\n"
            "  Will use packaged supporting resources (which might be out-of-date).\n\x1b[39m\n"
            "\x1b[91mError:\x1b[39m Missing required option: mission-dir.  Try --help\n");
}

}  // namespace
}  // namespace orvalin::cli
