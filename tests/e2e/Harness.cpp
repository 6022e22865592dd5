/*
 * Starts a program as a child process with its three standard streams on pipes, collects what it
 * prints, and compares or masks that text for tests. One-shot runs and long-lived child objects
 * share the same path: spawn sets up the process, pumpOnce moves bytes in rounds of poll until a
 * deadline, and waitStatus reaps the process and gives the status. A descriptor of -1 means closed
 * throughout, and the read loops end on that. Problems in the harness itself are reported as
 * GoogleTest failures.
 */
#include "Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace orvalin::e2e {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> buildEnvironment(
    const std::map<std::string, std::optional<std::string>>& overrides) {
  // Keyed by name, so an override replaces the inherited value instead of adding a second entry.
  // An entry such as "A=b=c" splits at the first equals sign into A and "b=c".
  std::map<std::string, std::optional<std::string>> vars;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Must come before the overrides are applied, or a test could not set this variable itself.
  vars.erase("SKARVO_APP_DIR");
  for (const auto& [name, value] : overrides) vars[name] = value;
  std::vector<std::string> out;
  // An override of nullopt is still in the map here and is dropped now, which is how a test unsets
  // an inherited variable.
  for (const auto& [name, value] : vars)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string readFileBytes(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  // Taken right after opening, so an existing empty file counts as read, while one that cannot be
  // opened gives false and an empty string.
  ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return.
void writeFileBytes(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace

std::string sourceDir() { return ORVALIN_SOURCE_DIR; }
std::string orvalinBinary() { return ORVALIN_BINARY; }
std::string testToolPath(const std::string& name) { return std::string(ORVALIN_TEST_TOOLS_DIR) + "/" + name; }
std::string testdataPath(const std::string& rel) { return sourceDir() + "/testdata/" + rel; }

bool refreshingGoldens() {
  const char* v = std::getenv("ORVALIN_REFRESH_GOLDEN");
  return v && std::string(v) == "1";
}

namespace {

// The parent's ends of the pipes: it writes to `in` and reads from `out` and `err`. A pid still at
// -1 tells the caller that no process was started.
struct Spawned {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

Spawned spawn(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  Spawned sp;
  if (::access(program.c_str(), X_OK) != 0) {
    ADD_FAILURE() << "cannot run " << program << ": " << std::strerror(errno) << " (is it built?)";
  }
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec makes the child's spare copies vanish at execve, while the dup2 copies on 0, 1
  // and 2 stay open. Otherwise the child would hold the write end of its own input and never see
  // it end.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return sp;
  }
  // The argument and environment strings are complete before any pointer to them is taken, since
  // growing either vector later would leave argv or envp dangling. Both lists need a closing null
  // pointer for execve.
  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = buildEnvironment(options.env);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A child that stops reading must not kill the harness.
  ::signal(SIGPIPE, SIG_IGN);
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return sp;
  }
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. The message goes into the stderr pipe, so it shows up in the
    // captured error output along with status 127; a failed chdir gives 126 without a message.
    std::string why = "harness: cannot run " + program + ": " + std::strerror(errno) + "\n";
    ssize_t ignored = ::write(2, why.data(), why.size());
    (void)ignored;
    // Unlike exit, _exit neither runs the exit handlers inherited from the test process nor
    // flushes its copied stdio buffers a second time.
    _exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // With a blocking descriptor, input larger than the free space in the pipe would stall the
  // parent while the child may itself be waiting for its output to be drained.
  setNonBlocking(inPipe[1]);
  sp.pid = pid;
  sp.in = inPipe[1];
  sp.out = outPipe[0];
  sp.err = errPipe[0];
  return sp;
}

// Takes the descriptor by reference and resets it, so closing twice is harmless and cannot hit a
// number that has since been reused.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int waitStatus(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  // The shell's convention: a process ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

/// One round of poll: writes pending input, reads what output there is.
/// Returns false when nothing is left open to wait for.
bool pumpOnce(int& inFd, const std::string& input, size_t& written, int& outFd, int& errFd, RunResult& result,
              int timeoutMs) {
  std::vector<pollfd> fds;
  // Input is polled only while bytes remain, because a writable pipe would otherwise make poll
  // return at once in every round.
  if (inFd >= 0 && written < input.size()) fds.push_back({inFd, POLLOUT, 0});
  if (outFd >= 0) fds.push_back({outFd, POLLIN, 0});
  if (errFd >= 0) fds.push_back({errFd, POLLIN, 0});
  if (fds.empty()) return false;
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  // An interrupted poll goes on: revents were set to 0 above, so the loop skips every entry and
  // the caller simply tries again.
  if (n < 0 && errno != EINTR) return false;
  char buf[65536];
  for (auto& p : fds) {
    // Tests for any event, not just POLLIN, so that a hang-up also leads to the read that returns
    // 0 and closes the descriptor.
    if (!p.revents) continue;
    if (p.fd == inFd) {
      // May take only part of the input; `written` keeps the position for the next round.
      ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      else if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();  // reader went away
      continue;
    }
    ssize_t r = ::read(p.fd, buf, sizeof buf);
    if (r > 0) {
      (p.fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(r));
    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      // Sets the caller's own variable to -1, which is what its loop condition watches.
      closeFd(p.fd == outFd ? outFd : errFd);
    }
  }
  return true;
}

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

// Capped at one second per round, so 60 seconds left gives 1000 and the caller rechecks its
// deadline after each poll. Less than a full millisecond left truncates to 0, which callers take
// as expired.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long>(left, 1000));
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  Spawned sp = spawn(program, args, options);
  if (sp.pid < 0) return result;
  size_t written = 0;
  // Without input the child sees end of file at once instead of waiting for bytes.
  if (options.stdinText.empty()) closeFd(sp.in);
  auto deadline = deadlineAfter(options.timeoutSeconds);
  while (sp.out >= 0 || sp.err >= 0) {
    // Closing after the last byte lets a child that reads to the end of its input finish; this
    // must happen inside the loop, as its output may only end after that.
    if (sp.in >= 0 && written >= options.stdinText.size()) closeFd(sp.in);
    int left = msLeft(deadline);
    if (left == 0) {
      result.timedOut = true;
      ::kill(sp.pid, SIGKILL);
      break;
    }
    if (!pumpOnce(sp.in, options.stdinText, written, sp.out, sp.err, result, left)) break;
  }
  closeFd(sp.in);
  closeFd(sp.out);
  closeFd(sp.err);
  result.status = waitStatus(sp.pid);
  return result;
}

Child::Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  Spawned sp = spawn(program, args, options);
  pid_ = sp.pid;
  in_ = sp.in;
  out_ = sp.out;
  err_ = sp.err;
  // Unlike run, this leaves standard input open afterwards, so more can be written until
  // closeStdin or finish.
  if (!options.stdinText.empty()) write(options.stdinText);
}

Child::~Child() {
  // After finish the process has been reaped and its pid may belong to another one, so it must not
  // be signalled. Otherwise the wait after the kill keeps a zombie from staying behind.
  if (pid_ >= 0 && !finished_) {
    ::kill(pid_, SIGKILL);
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    waitStatus(pid_);
  }
}

void Child::write(const std::string& bytes) {
  if (in_ < 0) {
    ADD_FAILURE() << "standard input is closed";
    return;
  }
  size_t written = 0;
  auto deadline = deadlineAfter(30);
  while (written < bytes.size()) {
    int left = msLeft(deadline);
    if (left == 0) {
      ADD_FAILURE() << "the process does not read its input";
      return;
    }
    // Also collects output while writing, so a child that answers before it has read everything
    // does not block on a full pipe. That text lands in result_ for a later readUntil.
    pumpOnce(in_, bytes, written, out_, err_, result_, left);
  }
}

void Child::closeStdin() { closeFd(in_); }

void Child::signal(int sig) {
  if (pid_ >= 0 && !finished_) ::kill(pid_, sig);
}

bool Child::readUntil(const std::function<bool(const std::string&)>& done, double timeoutSeconds) {
  auto deadline = deadlineAfter(timeoutSeconds);
  std::string none;
  size_t zero = 0;
  // With a descriptor of -1 and empty text, pumpOnce only reads, and the real standard input stays
  // open.
  int noInput = -1;
  // The condition is tested on everything collected so far before any reading, so output that
  // arrived during an earlier write can satisfy it immediately.
  while (!done(result_.out)) {
    int left = msLeft(deadline);
    if (left == 0 || out_ < 0) return done(result_.out);
    pumpOnce(noInput, none, zero, out_, err_, result_, left);
  }
  return true;
}

RunResult Child::finish(double timeoutSeconds) {
  // Comes first, since a process that serves until its input ends would otherwise run into the
  // timeout.
  closeFd(in_);
  auto deadline = deadlineAfter(timeoutSeconds);
  std::string none;
  size_t zero = 0;
  int noInput = -1;
  while (out_ >= 0 || err_ >= 0) {
    int left = msLeft(deadline);
    if (left == 0) {
      result_.timedOut = true;
      ::kill(pid_, SIGKILL);
      break;
    }
    if (!pumpOnce(noInput, none, zero, out_, err_, result_, left)) break;
  }
  closeFd(out_);
  closeFd(err_);
  result_.status = waitStatus(pid_);
  finished_ = true;
  return result_;
}

std::unique_ptr<Child> startOrvalin(const std::vector<std::string>& args, const RunOptions& options) {
  return std::make_unique<Child>(orvalinBinary(), args, options);
}

RunResult runOrvalin(const std::vector<std::string>& args, const RunOptions& options) {
  return run(orvalinBinary(), args, options);
}

std::string visible(const std::string& text) {
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == 0x1b) out += "\\e";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 && c != '\n') {
      // Two hex digits, high half first: byte 0x07 becomes \x07. Bytes from 0x80 up pass unchanged
      // below, which keeps UTF-8 text readable.
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string maskLogTimes(const std::string& text) {
  static const std::regex stamp(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2})");
  return std::regex_replace(text, stamp, "YYYY.MM.DD hh:mm:ss");
}

std::string goldenText(const RunResult& r) {
  std::string s = "status: " + std::to_string(r.status) + (r.timedOut ? " (timed out)" : "") + "\n";
  s += "--- stdout (" + std::to_string(r.out.size()) + " bytes)\n" + r.out;
  // The line feed in front is added even if the output already ends in one, so the heading starts
  // its own line in either case.
  s += "\n--- stderr (" + std::to_string(r.err.size()) + " bytes)\n" + r.err;
  return s;
}

void expectFileText(const std::string& path, const std::string& actual) {
  if (refreshingGoldens()) {
    writeFileBytes(path, actual);
    return;
  }
  bool ok = false;
  std::string expected = readFileBytes(path, ok);
  if (!ok) {
    ADD_FAILURE() << "expected file missing: " << path
                  << " (run with ORVALIN_REFRESH_GOLDEN=1 to create it)\nactual:\n"
                  << visible(actual);
    return;
  }
  EXPECT_EQ(visible(expected), visible(actual)) << "expected file: " << path;
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "orvalin-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer with a
  // closing null.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    // Leaves path_ empty, which the destructor takes as nothing to remove.
    return;
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Directories made unreadable by a test must still go.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the increment that descends into the directory. is_directory follows links, so
    // the symlink test keeps the permissions of a link's target, perhaps outside this tree,
    // unchanged.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& rel) const { return path_ + "/" + rel; }

void TempDir::write(const std::string& rel, const std::string& content) const {
  writeFileBytes(file(rel), content);
}

std::string TempDir::read(const std::string& rel) const {
  bool ok = false;
  std::string content = readFileBytes(file(rel), ok);
  if (!ok) ADD_FAILURE() << "cannot read " << file(rel);
  return content;
}

bool TempDir::exists(const std::string& rel) const {
  std::error_code ec;
  // Looks at the entry itself without following it, so a dangling symbolic link still counts as
  // existing.
  return fs::exists(fs::symlink_status(file(rel), ec));
}

void TempDir::mkdir(const std::string& rel) const { fs::create_directories(file(rel)); }

}  // namespace orvalin::e2e
