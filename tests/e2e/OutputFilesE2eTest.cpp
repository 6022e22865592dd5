// What the real executable leaves on disk when its output is no regular
// file, when it is interrupted, and when the directory of an output refuses
// a new file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Harness.h"

namespace orvalin::e2e {
namespace outputs {

namespace fs = std::filesystem;

const std::string kMission = "mission m {\n  aggregate a {\n    run in parallel\n    syslog \"s\"\n  }\n}\n";

RunOptions in(const std::string& cwd) {
  RunOptions o;
  o.cwd = cwd;
  return o;
}

/// Every entry below `dir`, relative, sorted; links are not followed.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    names.push_back(it->path().lexically_relative(dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

/// A character device node of the memory driver: minor 3 discards what is
/// written (as /dev/null does), minor 7 refuses it with ENOSPC (/dev/full).
bool makeMemoryDevice(const std::string& path, unsigned minor) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) == 0;
}

bool isMemoryDevice(const std::string& path, unsigned minor) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, minor);
}

// An output that is, or links to, a device is written in place: the node
// stays what it was, a write it refuses is reported with its cause, and a
// failed compile leaves a device alone.
TEST(OutputFilesE2e, DeviceOutputsAreWrittenInPlace) {
  TempDir dir;
  dir.mkdir("devs");
  if (!makeMemoryDevice(dir.file("devs/mynull"), 3) || !makeMemoryDevice(dir.file("devs/myfull"), 7))
    GTEST_SKIP() << "mknod is refused here (" << std::strerror(errno)
                 << "), so there is no device to write to";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string output;  // made a link to `node`, or the node itself when `node` is empty
    std::string node;
    int status;
    std::string outTail;  // the end of standard output
    std::string err;
  };
  const Case cases[] = {
      {"compile through a link",
       {"compile", "a.orvalin"},
       "a.ox",
       "devs/mynull",
       0,
       "\x1b[32m \xE2\x88\x9A a.ox\x1b[39m\n",
       ""},
      {"compile to a device that refuses",
       {"compile", "b.orvalin"},
       "b.ox",
       "devs/myfull",
       1,
       "",
       "orvalin: error: cannot write b.ox: No space left on device\n"},
      {"compile to the node itself",
       {"compile", "c.orvalin"},
       "c.ox",
       "",
       0,
       "\x1b[32m \xE2\x88\x9A c.ox\x1b[39m\n",
       ""},
      {"failed compile", {"compile", "d.orvalin"}, "d.ox", "", 1, "  {\n\n", ""},
      {"markdown page through a link",
       {"markdown", "--mission-dir", "m", "--markdown-dir", "out", "--gen-missions"},
       "out/m.md",
       "../devs/mynull",
       0,
       "\x1b[31m    0 with error\x1b[39m\n",
       ""},
  };
  dir.write("a.orvalin", kMission);
  dir.write("b.orvalin", kMission);
  dir.write("c.orvalin", kMission);
  dir.write("d.orvalin", "mission m }");
  dir.write("m/m.orvalin", kMission);
  dir.mkdir("out");
  ASSERT_TRUE(makeMemoryDevice(dir.file("c.ox"), 3));
  ASSERT_TRUE(makeMemoryDevice(dir.file("d.ox"), 3));
  for (const Case& c : cases)
    if (!c.node.empty()) fs::create_symlink(c.node, dir.file(c.output));
  const std::vector<std::string> before = entries(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runOrvalin(c.args, in(dir.path()));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(r.out.size() >= c.outTail.size() &&
                r.out.compare(r.out.size() - c.outTail.size(), c.outTail.size(), c.outTail) == 0)
        << visible(r.out);
    EXPECT_EQ(r.out.find("could not remove"), std::string::npos) << visible(r.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(fs::is_symlink(dir.file(c.output)), !c.node.empty());
  }
  // No node was replaced or removed, and no temporary file is left.
  EXPECT_TRUE(isMemoryDevice(dir.file("devs/mynull"), 3));
  EXPECT_TRUE(isMemoryDevice(dir.file("devs/myfull"), 7));
  EXPECT_TRUE(isMemoryDevice(dir.file("c.ox"), 3));
  EXPECT_TRUE(isMemoryDevice(dir.file("d.ox"), 3));
  EXPECT_EQ(entries(dir.path()), before);
}

// A FIFO gets the whole mission, written in place once it is known, and
// stays a FIFO.
TEST(OutputFilesE2e, FifoOutputGetsTheWholeMission) {
  TempDir dir;
  dir.write("m.orvalin", kMission);
  ASSERT_EQ(runOrvalin({"compile", "m.orvalin"}, in(dir.path())).status, 0);
  const std::string expected = dir.read("m.ox");
  fs::remove(dir.file("m.ox"));
  ASSERT_EQ(::mkfifo(dir.file("m.ox").c_str(), 0644), 0) << std::strerror(errno);
  // Open before the compile, without waiting for a writer; then read until
  // the writer closes (or a minute passes, should it never come).
  int fd = ::open(dir.file("m.ox").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string got;
  std::thread reader([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[65536];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      else if (n == 0 || errno != EAGAIN) break;
    }
  });
  RunResult r = runOrvalin({"compile", "m.orvalin"}, in(dir.path()));
  reader.join();
  ::close(fd);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(fs::is_fifo(dir.file("m.ox")));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"m.orvalin", "m.ox"}));
}

// Interrupted while its XML waits in the temporary file (the tree dump before
// the rename blocks on a full pipe that nobody reads), a compile removes that
// file and ends by the signal; the old output keeps its content.
TEST(OutputFilesE2e, InterruptedCompileLeavesNoTemporaryFile) {
  // A dump far beyond what the pipe holds: one literal of a megabyte.
  const std::string mission = "mission m {\n  aggregate a {\n    run in parallel\n    syslog \"" +
                              std::string(1 << 20, 's') + "\"\n  }\n}\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    dir.write("m.orvalin", mission);
    dir.write("m.ox", "<old/>");
    auto child = startOrvalin({"compile", "--ast", "m.orvalin"}, in(dir.path()));
    bool seen = false;
    for (int i = 0; i < 6000 && !seen; ++i) {
      for (const std::string& e : entries(dir.path())) seen = seen || e.rfind(".m.ox.tmp", 0) == 0;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(seen) << "no temporary file appeared";
    child->signal(sig);
    RunResult r = child->finish(60);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"m.orvalin", "m.ox"}));
    EXPECT_EQ(dir.read("m.ox"), "<old/>");
  }
}

// An output in a directory that refuses new files, the output itself being
// writable: the message names the directory, since the temporary file beside
// the output is what was refused. Root may write anywhere, so as root the
// runs are made as an unprivileged user.
TEST(OutputFilesE2e, ClosedDirectoryIsNamed) {
  std::vector<std::string> asUser;
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
    asUser = {"--reuid=65534", "--regid=65534", "--clear-groups", orvalinBinary()};
    std::vector<std::string> help = asUser;
    help.push_back("--help");
    if (run("/usr/bin/setpriv", help).status != 0)
      GTEST_SKIP() << "an unprivileged user cannot run " << orvalinBinary();
  }
  const std::string ugly = "mission m {\naggregate a {\n run in parallel\n      syslog \"s\"\n}\n}\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // within standard output
    std::string err;
  };
  const Case cases[] = {
      {"compile",
       {"compile", "ro/m.orvalin"},
       "",
       "orvalin: error: cannot write ro/m.ox: cannot create a file in ro: Permission denied\n"},
      {"prettify",
       {"prettify", "-u", "ro/m.orvalin"},
       "\x1b[31mro/m.orvalin: could not write: cannot create a file in ro: Permission denied\x1b[39m\n",
       ""},
      {"markdown",
       {"markdown", "--mission-dir", "m", "--markdown-dir", "ro", "--gen-missions"},
       "Error: cannot write page: ro/m.md: cannot create a file in ro: Permission denied\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("ro/m.orvalin", ugly);
    dir.write("ro/m.ox", "<old/>");
    dir.write("ro/m.md", "old page");
    dir.write("m/m.orvalin", kMission);
    for (const char* f : {"ro/m.orvalin", "ro/m.ox", "ro/m.md"})
      fs::permissions(dir.file(f), fs::perms(0666));
    fs::permissions(dir.file("ro"), fs::perms(0555));
    fs::permissions(dir.path(), fs::perms(0755));
    std::vector<std::string> args = c.args;
    if (!asUser.empty()) args.insert(args.begin(), asUser.begin(), asUser.end());
    RunResult r =
        asUser.empty() ? runOrvalin(args, in(dir.path())) : run("/usr/bin/setpriv", args, in(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << visible(r.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.read("ro/m.orvalin"), ugly);
    EXPECT_EQ(dir.read("ro/m.ox"), "<old/>");
    EXPECT_EQ(dir.read("ro/m.md"), "old page");
  }
}

}  // namespace outputs
}  // namespace orvalin::e2e
