#pragma once
// End-to-end harness: runs the built `orvalin` executable so that a test can
// check what it printed and wrote.
//
//   using namespace orvalin::e2e;
//   RunResult r = runOrvalin({"compile", "m.orvalin"}, {.cwd = dir.path()});
//   EXPECT_EQ(r.status, 1);
//
// Whole runs compared byte for byte are case files under testdata/cases/
// (CaseFiles.h), refreshed by running the tests with ORVALIN_REFRESH_GOLDEN=1
// (for example `ORVALIN_REFRESH_GOLDEN=1 ctest -L e2e`): every expected file
// is then rewritten from the actual run and the comparison passes. Review the
// diff of refreshed files like code.
//
// Every run is a fresh process with a bounded run time; SKARVO_APP_DIR is
// removed from its environment unless the case sets it, so results do not
// depend on the shell the tests run from.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::e2e {

/// What the tool prints on standard error when it falls back to its packaged
/// definitions (no --skarvo, no SKARVO_APP_DIR).
inline const std::string kPackagedWarning =
    "\x1b[96mWARN: No --skarvo option was given and undefined SKARVO_APP_DIR env var.\n"
    "  Will use packaged supporting resources (which might be out-of-date).\n"
    "\x1b[39m\n";

/// How to run one process.
struct RunOptions {
  /// Working directory; empty means the test's own.
  std::string cwd{};
  /// Variables to set (a value) or remove (nullopt) on top of the inherited
  /// environment.
  std::map<std::string, std::optional<std::string>> env{};
  /// Bytes written to standard input, which is then closed.
  std::string stdinText{};
  /// The process is killed after this many seconds (RunResult::timedOut).
  double timeoutSeconds = 60;
};

/// What one process did.
struct RunResult {
  std::string out{};  ///< standard output, exact bytes
  std::string err{};  ///< standard error, exact bytes
  int status = -1;    ///< exit status, or 128 + signal when killed by one
  bool timedOut = false;
};

/// Runs `program` with `args` (argument 0 is the program path).
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});
/// Runs the built `orvalin` with `args`.
RunResult runOrvalin(const std::vector<std::string>& args, const RunOptions& options = {});

/// A process to talk with while it runs (for example the language server
/// over its standard streams): write to its input, read its output as it
/// comes, then finish.
///
///   auto server = startOrvalin({"lsp-server"}, {.cwd = dir.path()});
///   server->write(message);
///   ASSERT_TRUE(server->readUntil([](const std::string& out) { return out.find("\"id\":1") != npos; }));
///   RunResult r = server->finish();  // closes input, waits, collects the rest
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
  /// Kills the process when it still runs.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  /// Writes all of `bytes` to standard input (fails the test if it cannot).
  void write(const std::string& bytes);
  void closeStdin();
  /// Sends `sig` to the process.
  void signal(int sig);
  /// Reads until `done(everything read from standard output so far)` holds;
  /// false when `timeoutSeconds` pass or the output ends first.
  bool readUntil(const std::function<bool(const std::string&)>& done, double timeoutSeconds = 10);
  const std::string& out() const { return result_.out; }
  const std::string& err() const { return result_.err; }
  /// Closes standard input, reads to the end and waits; the process is killed
  /// after `timeoutSeconds` (RunResult::timedOut).
  RunResult finish(double timeoutSeconds = 10);

 private:
  bool pump(int timeoutMs);
  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  RunResult result_;
  bool finished_ = false;
};

std::unique_ptr<Child> startOrvalin(const std::vector<std::string>& args, const RunOptions& options = {});

/// The project's source directory and the built executable.
std::string sourceDir();
std::string orvalinBinary();
/// The path of the test tool `name`, built beside the tests.
std::string testToolPath(const std::string& name);
/// `testdata/<rel>` under the source directory, as an absolute path.
std::string testdataPath(const std::string& rel);

/// True when goldens are being refreshed (ORVALIN_REFRESH_GOLDEN=1).
bool refreshingGoldens();

/// Compares `actual` with the file at `path` (rewritten instead when
/// refreshing); a failure shows both sides with escapes made visible.
void expectFileText(const std::string& path, const std::string& actual);
/// A run as an expected file holds it: "status: N", then standard output and
/// standard error, each after a line giving its length in bytes.
std::string goldenText(const RunResult& r);

/// The text with ESC, CR, TAB and other control bytes shown as \e, \r, \t and
/// \xNN (line feeds kept), for readable failure messages.
std::string visible(const std::string& text);
/// Replaces the date and time of log lines ("2026.03.07 09:05:02") by
/// "YYYY.MM.DD hh:mm:ss", so that log output can be compared.
std::string maskLogTimes(const std::string& text);

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() + "/" + rel.
  std::string file(const std::string& rel) const;
  /// Writes `content` to `rel`, creating parent directories.
  void write(const std::string& rel, const std::string& content) const;
  /// The content of `rel`; fails the test when it cannot be read.
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  void mkdir(const std::string& rel) const;

 private:
  std::string path_;
};

}  // namespace orvalin::e2e
