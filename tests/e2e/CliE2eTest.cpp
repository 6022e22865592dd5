// The command line of the real executable: help, the choice of definitions,
// --log, failed writes. The exact texts of help, version and command-line
// errors are case files under testdata/cases/cli.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "Harness.h"

namespace orvalin::e2e {
namespace {

const std::string kErr = "\x1b[91mError:\x1b[39m ";
// Help wins over a missing required option, a bad argument and a failed
// rule: the same text as the plain request (testdata/cases/cli).
TEST(CliE2e, HelpWinsOverOtherFaults) {
  struct Case {
    std::vector<std::string> args, plain;
  };
  const Case cases[] = {
      {{"compile", "--skarvo", "--help"}, {"compile", "--help"}},
      {{"markdown", "--gen-all", "-h"}, {"markdown", "--help"}},
      {{"--log", "--help", "compile"}, {"--help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    RunResult r = runOrvalin(c.args);
    RunResult plain = runOrvalin(c.plain);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible(plain.out));
    EXPECT_EQ(r.err, plain.err);
  }
}

TEST(CliE2e, HelpTextsListWhatTheyMust) {
  RunResult root = runOrvalin({"--help"});
  // The subcommand section in registration order, colour escapes included
  // although the output is a pipe.
  EXPECT_NE(
      root.out.find(
          "\n\nSubcommands:\n"
          "  \x1b[32mcompile\x1b[39m      Compile a .orvalin source file\n"
          "  \x1b[32mprettify\x1b[39m     Prettify .orvalin sources\n"
          "  \x1b[32mmarkdown\x1b[39m     Generate markdown from .orvalin sources\n"
          "  \x1b[32minfo\x1b[39m         Show base information extracted from skarvo-application files\n"
          "  \x1b[32mlsp-server\x1b[39m   Run Orvalin LSP server\n"
          "\nFor more details and all other tricks, consult the documentation.\n\n"),
      std::string::npos)
      << visible(root.out);
  EXPECT_EQ(root.out.rfind(
                "\x1b[32mOrvalin System\x1b[39m 2.0.5\n\n\x1b[92morvalin\x1b[39m - Orvalin CLI\n\nUSAGE:\n"
                "  orvalin [-h|--help] [SUBCOMMAND] [OPTION]...\n\n",
                0),
            0u)
      << visible(root.out);

  // Hidden options are accepted but not listed.
  RunResult info = runOrvalin({"info", "--help"});
  EXPECT_EQ(info.out.find("--namespaces"), std::string::npos);
  EXPECT_NE(info.out.find("--abbreviations"), std::string::npos);
  RunResult prettify = runOrvalin({"prettify", "--help"});
  EXPECT_EQ(prettify.out.find("no-simplified"), std::string::npos);
  EXPECT_NE(prettify.out.find("-u, --update"), std::string::npos);
}

TEST(CliE2e, PackagedCopyWarningOnlyWithoutDirectory) {
  // markdown without --mission-dir fails right after choosing the definitions,
  // which shows the choice without needing the generator.
  const std::string missing = kErr + "Missing required option: mission-dir.  Try --help\n";
  const std::vector<std::string> md = {"markdown", "--markdown-dir", "docs", "--gen-units"};
  struct Case {
    const char* what;
    std::vector<std::string> extraArgs;
    std::map<std::string, std::optional<std::string>> env;
    std::string out;
  };
  const Case cases[] = {
      {"neither", {}, {}, kPackagedWarning + missing},
      {"option naming a missing directory", {"--skarvo", "/no/such/dir"}, {}, missing},
      {"empty variable counts as set", {}, {{"SKARVO_APP_DIR", ""}}, missing},
      {"variable", {}, {{"SKARVO_APP_DIR", "/no/such/app"}}, missing},
      {"both", {"--skarvo", "/a"}, {{"SKARVO_APP_DIR", "/b"}}, missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = md;
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    RunOptions opts;
    opts.env = c.env;
    RunResult r = runOrvalin(args, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(visible(r.out), visible(c.out));
  }
}

// An unknown level warns and goes on at info (testdata/cases/cli); any letter
// case names a level, and debug shows where the program runs from.
TEST(CliE2e, LogLevelOption) {
  for (const char* level : {"debug", "DEBUG", "Debug", "trace"}) {
    SCOPED_TRACE(level);
    RunResult r = runOrvalin({"--log", level});
    std::string out = maskLogTimes(r.out);
    std::regex line(
        "\x1b\\[0mYYYY\\.MM\\.DD hh:mm:ss \x1b\\[32mDEBUG\x1b\\[0m o\\.orvalin2xml\\.OxMain:[0-9]+ - "
        "sourceLocation: (/[^\x1b]*)\x1b\\[0m\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, line)) << visible(out);
    EXPECT_EQ(m.position(0), 0);
    std::error_code ec;
    EXPECT_EQ(m[1].str(), std::filesystem::canonical(orvalinBinary(), ec).string());
    EXPECT_EQ(out.substr(static_cast<size_t>(m.length(0))), kErr + "missing subcommand.  Try --help\n");
  }
  // ("info" itself would name the subcommand.)
  RunResult info = runOrvalin({"--log", "INFO"});
  EXPECT_EQ(info.out, kErr + "missing subcommand.  Try --help\n");
}

// Output that cannot be written fails the command, whatever it printed.
TEST(CliE2e, FailedWritesToStandardOutputEndWithStatusOne) {
  struct Case {
    const char* name;
    const char* redirect;
    const char* reason;
  };
  const Case cases[] = {
      {"full", ">/dev/full", "No space left on device"},
      {"closed", ">&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "--units"}, std::vector<std::string>{"--version"}}) {
      SCOPED_TRACE(std::string(c.name) + " " + args[0]);
      std::string script = "exec \"$0\"";
      for (const auto& a : args) script += " " + a;
      script += std::string(" ") + c.redirect;
      RunResult r = run("/bin/sh", {"-c", script, orvalinBinary()});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("orvalin: error: could not write to standard output: ") + c.reason + "\n");
    }
  }
}

// Runs orvalin in `cwd` with standard output a pipe whose reader is gone
// before the first write, as under `orvalin ... | head` once head has quit,
// and SIGPIPE at its default; standard error goes to `errFile`. Returns the
// exit status, or 128 + the signal that ended the process.
int runIntoClosedPipe(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& errFile) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  std::vector<std::string> store{orvalinBinary()};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::unsetenv("SKARVO_APP_DIR");
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
    ::dup2(fds[1], 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(fds[1]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
}

// A reader that goes away is its own choice, not a failure: the process ends
// at the write by SIGPIPE, as `yes | head -1` does, with no message and no
// temporary file left; what was not yet in place keeps its old content.
TEST(CliE2e, ReaderThatGoesAwayEndsTheProcessBySigpipe) {
  const std::string skarvo = testdataPath("skarvo-app");
  const std::string a = "mission   A {\n  syslog   \"a\"\n}\n";
  const std::string b = "mission   B {\n  syslog   \"b\"\n}\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;  // file, content after the run
  };
  const Case cases[] = {
      {"info --kelvanedefs", {"info", "--kelvanedefs"}, {}},
      {"--version", {"--version"}, {}},
      // The dump is printed while the XML waits in its temporary file.
      {"compile --ast", {"compile", "--skarvo", skarvo, "--ast", "a.orvalin"}, {{"a.ox", "old"}}},
      {"prettify -u of two files",
       {"prettify", "--skarvo", skarvo, "-u", "a.orvalin", "b.orvalin"},
       {{"a.orvalin", a}, {"b.orvalin", b}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("a.orvalin", a);
    dir.write("b.orvalin", b);
    dir.write("a.ox", "old");
    TempDir errDir;
    const std::string errFile = errDir.file("err");
    EXPECT_EQ(runIntoClosedPipe(c.args, dir.path(), errFile), 128 + SIGPIPE);
    EXPECT_EQ(errDir.read("err"), "");
    for (const auto& [file, content] : c.files) EXPECT_EQ(dir.read(file), content) << file;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

// A source that is no regular file is refused before it is read: a device
// would never end, a pipe without writer would block.
TEST(CliE2e, SourceThatIsNoRegularFileIsRefused) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.orvalin").c_str(), 0600), 0);
  for (const std::string& source : {std::string("/dev/zero"), std::string("pipe.orvalin")}) {
    SCOPED_TRACE(source);
    RunResult r = runOrvalin({"compile", source}, {.cwd = dir.path(), .timeoutSeconds = 20});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kPackagedWarning + kErr + source + ": not a regular file; not read\n");
  }
}

}  // namespace
}  // namespace orvalin::e2e
