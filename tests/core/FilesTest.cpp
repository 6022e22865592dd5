#include "core/cutil/AtomicFileWriter.h"
#include "core/cutil/DirectoryWalk.h"
#include "core/cutil/Files.h"
#include "core/cutil/SourceFiles.h"
#include "core/cutil/Temporaries.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvalin::cutil {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orvalin-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  void put(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << bytes;
  }
  std::string dir_;
};

TEST_F(FilesTest, LoadFileKeepsBytes) {
  put("a.txt", "\xEF\xBB\xBFline\r\nnext \xc3\xa9\n");
  EXPECT_EQ(loadFile(path("a.txt")), "\xEF\xBB\xBFline\r\nnext \xc3\xa9\n");
  put("empty", "");
  EXPECT_EQ(loadFile(path("empty")), "");
}

TEST_F(FilesTest, LoadFileReadsWholeFilesOfAnySize) {
  for (size_t size : {1, 4095, 65535, 65536, 65537, 300001}) {
    std::string bytes;
    for (size_t i = 0; bytes.size() < size; ++i)
      bytes += i % 97 == 0 ? std::string("\xc3\xa9") : std::string(1, 'a' + i % 26);
    bytes.resize(size, 'z');
    if (static_cast<unsigned char>(bytes.back()) == 0xc3) bytes.back() = 'z';
    put("f", bytes);
    EXPECT_EQ(loadFile(path("f")), bytes) << size;
  }
  // A file that reports no size (the system's own) is read to its end all the same.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(cmdline.empty());
  EXPECT_EQ(loadFile("/proc/self/cmdline"), cmdline);
}

TEST_F(FilesTest, LoadFileFailures) {
  put("bad.orvalin", "ok\n\xff\xfe");
  fs::create_directories(path("dir.orvalin"));
  // A pipe without writer would block a plain open for ever.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  // Sparse: one byte over the limit costs no disk.
  put("huge", "");
  fs::resize_file(path("huge"), static_cast<uintmax_t>(kMaxFileBytes) + 1);
  put("a", "text");
  struct Case {
    std::string file;
    FileError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {path("missing"), FileError::Kind::CannotOpen,
       "cannot open " + path("missing") + ": No such file or directory"},
      {path("dir.orvalin"), FileError::Kind::CannotOpen,
       "cannot open " + path("dir.orvalin") + ": Is a directory"},
      {path("bad.orvalin"), FileError::Kind::InvalidUtf8,
       path("bad.orvalin") + ": not valid UTF-8 text (byte offset 3)"},
      {path("pipe"), FileError::Kind::NotRegular, path("pipe") + ": not a regular file; not read"},
      {"/dev/zero", FileError::Kind::NotRegular, "/dev/zero: not a regular file; not read"},
      {path("huge"), FileError::Kind::TooLarge, path("huge") + ": larger than 1 GiB; not read"},
      {path("a") + std::string(1, '\0') + "/x", FileError::Kind::CannotOpen,
       "cannot open " + path("a") + "\\0/x: the name holds a NUL character"},
  };
  for (const auto& c : cases) {
    try {
      loadFile(c.file);
      ADD_FAILURE() << "no failure for " << c.file;
    } catch (const FileError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.file;
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(FilesTest, LoadSourceTrimsAndTurnsOnlyWhatIsNotThereIntoNone) {
  const auto loadSource = [](const std::string& file) -> std::optional<std::string> {
    auto loaded = loadTrimmedSource(file);
    if (!loaded) return std::nullopt;
    return std::move(loaded->text);
  };
  put("blank", " \n\t\r\n ");
  EXPECT_EQ(loadSource(path("blank")), std::optional<std::string>(""));
  put("m.orvalin", "\n\n  mission m {}\n\n");
  EXPECT_EQ(loadSource(path("m.orvalin")), std::optional<std::string>("mission m {}"));
  EXPECT_EQ(loadTrimmedSource(path("m.orvalin")), (TrimmedSource{"mission m {}", "\n\n  "}));
  EXPECT_EQ(loadSource(path("nope")), std::nullopt);
  EXPECT_EQ(loadSource(path("m.orvalin/x")), std::nullopt);
  fs::create_symlink(path("gone"), path("dangling"));
  EXPECT_EQ(loadSource(path("dangling")), std::nullopt);
  // Something that is there is never "not found": its cause is told.
  fs::create_directories(path("d"));
  try {
    loadSource(path("d"));
    ADD_FAILURE() << "no failure for a directory";
  } catch (const FileError& e) {
    EXPECT_EQ(e.kind(), FileError::Kind::CannotOpen);
    EXPECT_EQ(std::string(e.what()), path("d") + ": cannot read the file: Is a directory");
    EXPECT_EQ(e.reason(), "cannot read the file: Is a directory");
  }
  // Bytes that are not UTF-8 are not a missing file: the caller hears of them.
  put("latin1", "caf\xe9");
  EXPECT_THROW(loadSource(path("latin1")), FileError);
}

TEST_F(FilesTest, LoadOrvalinNormalizesTheName) {
  put("sub/m.orvalin", " x ");
  auto src = loadOrvalin(dir_ + "//sub///m.orvalin");
  ASSERT_TRUE(src);
  EXPECT_EQ(src->text, "x");
  EXPECT_EQ(src->lead, " ");
  EXPECT_EQ(src->filename, dir_ + "/sub/m.orvalin");
  EXPECT_EQ(loadOrvalin(path("none.orvalin")), std::nullopt);
  EXPECT_EQ(normalizeSlashes("a//b/"), "a/b");
  EXPECT_EQ(normalizeSlashes("./x"), "./x");
  EXPECT_EQ(normalizeSlashes("/"), "/");
}

TEST(Files, CodeSourceLocationIsTheRunningExecutable) {
  std::string loc = getCodeSourceLocation();
  ASSERT_FALSE(loc.empty());
  EXPECT_EQ(loc[0], '/');
  // Our build paths need no escaping, so the location is the path itself.
  EXPECT_EQ(loc, fs::canonical("/proc/self/exe").string());
}

TEST(Files, AdjustOrvalinSourceFilename) {
  struct Case {
    std::string name;
    std::optional<std::string> missionDir;
    std::string expected;
  };
  const Case cases[] = {
      {"/m/a/b.orvalin", "/m", "a/b.orvalin"},
      {"/mx/b.orvalin", "/m", "/mx/b.orvalin"},
      {"/m/a/b.orvalin", std::nullopt, "/m/a/b.orvalin"},
      {"/m/a/b.orvalin", "/m/", "/m/a/b.orvalin"},
      {"Missions/sci/a.orvalin", "Missions", "sci/a.orvalin"},
      {"/m", "/m", "/m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(adjustOrvalinSourceFilename(c.name, c.missionDir), c.expected) << c.name;
}

TEST_F(FilesTest, StringToFileCreatesAndReplacesWhole) {
  stringToFile("first \xc3\xa9", path("out.ox"));
  EXPECT_EQ(loadFile(path("out.ox")), "first \xc3\xa9");
  ::chmod(path("out.ox").c_str(), 0640);
  stringToFile("second", path("out.ox"));
  EXPECT_EQ(loadFile(path("out.ox")), "second");
  EXPECT_EQ(fs::status(path("out.ox")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Nothing but the target is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, StringToFileWritesThroughALink) {
  put("real.ox", "old");
  fs::create_symlink("real.ox", path("link.ox"));
  stringToFile("new", path("link.ox"));
  EXPECT_TRUE(fs::is_symlink(path("link.ox")));
  EXPECT_EQ(loadFile(path("real.ox")), "new");
}

TEST_F(FilesTest, StringToFileFailureLeavesTargetAlone) {
  EXPECT_THROW(stringToFile("x", path("no/such/dir/out.ox")), FileError);
  fs::create_directories(path("adir"));
  try {
    stringToFile("x", path("adir"));
    ADD_FAILURE() << "wrote over a directory";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + path("adir") + ": Is a directory");
  }
  EXPECT_TRUE(fs::is_directory(path("adir")));
}

// A file with no write bit at all is left as it is, whoever writes (root
// included): the mode alone decides, through a link as well, also for a
// writer in pieces. One write bit anywhere is enough to replace it.
TEST_F(FilesTest, ReadOnlyFilesAreLeftAlone) {
  struct Row {
    unsigned mode;
    bool replaced;
  };
  const Row rows[] = {{0444, false}, {0400, false}, {0555, false}, {0000, false}, {04444, false},
                      {0644, true},  {0200, true},  {0464, true},  {0446, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    put("m.ox", "old");
    ASSERT_EQ(::chmod(path("m.ox").c_str(), r.mode), 0);
    fs::create_symlink("m.ox", path("link.ox"));
    for (const std::string& target : {path("m.ox"), path("link.ox")}) {
      try {
        stringToFile("new", target);
        EXPECT_TRUE(r.replaced) << "replaced " << target;
      } catch (const FileError& e) {
        EXPECT_FALSE(r.replaced) << e.what();
        EXPECT_EQ(std::string(e.what()), "cannot write " + target + ": the file is read-only");
      }
      AtomicFileWriter pieces(target, true, true);
      pieces.write(std::string(256 << 10, 'x'));
      pieces.write("end");
      if (r.replaced) {
        EXPECT_NO_THROW(pieces.commit());
      } else {
        EXPECT_THROW(pieces.commit(), FileError);
      }
    }
    struct stat st {};
    ASSERT_EQ(::stat(path("m.ox").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, r.mode);
    ::chmod(path("m.ox").c_str(), 0600);  // readable whoever runs the test
    EXPECT_EQ(loadFile(path("m.ox")).size(), r.replaced ? (256u << 10) + 3 : 3u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
        << "a temporary is left";
  }
}

// The replacement keeps the owner and group of the file it replaces, where
// the user may set them (only root may give a file away).
TEST_F(FilesTest, ReplacedFileKeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  put("m.ox", "old");
  ASSERT_EQ(::chown(path("m.ox").c_str(), 4242, 4343), 0);
  ASSERT_EQ(::chmod(path("m.ox").c_str(), 02664), 0);
  stringToFile("new", path("m.ox"));
  struct stat st {};
  ASSERT_EQ(::stat(path("m.ox").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 02664u);
  EXPECT_EQ(loadFile(path("m.ox")), "new");
}

// A target that exists and is no regular file is written in place, never
// replaced: a FIFO gets exactly what was committed (a restart drops what came
// before it), and stays a FIFO; a socket cannot be opened, and says so.
TEST_F(FilesTest, NodesThatAreNoRegularFileAreWrittenInPlace) {
  ASSERT_EQ(::mkfifo(path("out.fifo").c_str(), 0644), 0) << std::strerror(errno);
  fs::create_symlink("out.fifo", path("link.ox"));
  struct Case {
    std::string target;
    std::vector<std::string> pieces;  // "<restart>" restarts
    std::string received;
  };
  const std::string big(300000, 'b');
  const Case cases[] = {
      {path("out.fifo"), {"whole"}, "whole"},
      {path("link.ox"), {"through ", "the link"}, "through the link"},
      {path("out.fifo"), {"dropped", big, "<restart>", "kept ", big}, "kept " + big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received.substr(0, 20));
    std::string got;
    std::thread reader([&] {
      std::ifstream in(path("out.fifo"), std::ios::binary);
      got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    {
      AtomicFileWriter w(c.target, true, /*background=*/true);
      for (const std::string& p : c.pieces) {
        if (p == "<restart>") w.restart();
        else w.write(p);
      }
      w.commit();
    }
    reader.join();
    EXPECT_EQ(got, c.received);
    EXPECT_TRUE(fs::is_fifo(path("out.fifo")));
    EXPECT_TRUE(fs::is_symlink(path("link.ox")));
  }
  const std::string sock = path("s.ox");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  try {
    stringToFile("x", sock);
    ADD_FAILURE() << "wrote to a socket";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + sock + ": No such device or address");
  }
  ::close(fd);
  EXPECT_TRUE(fs::is_socket(sock));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3)
      << "a temporary is left";
}

// Devices made here (never the system's own): one that takes everything,
// one that refuses every write with ENOSPC, which is reported.
TEST_F(FilesTest, DevicesAreWrittenInPlace) {
  if (::mknod(path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod(path("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
    GTEST_SKIP() << "mknod is refused here (" << std::strerror(errno)
                 << "), so there is no device to write to";
  EXPECT_NO_THROW(stringToFile("anything", path("null")));
  try {
    stringToFile("anything", path("full"));
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + path("full") + ": No space left on device");
  }
  for (const char* name : {"null", "full"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << name << " was replaced";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
      << "a temporary is left";
}

// A temporary file that cannot be created is named by its directory: the
// target itself is writable, its directory is not. Root may create files
// anywhere, so as root the writes are made by a child as an unprivileged user.
TEST_F(FilesTest, RefusedTemporaryNamesItsDirectory) {
  put("ro/m.ox", "old");
  put("w/x", "");
  fs::create_symlink("../ro/m.ox", path("w/link.ox"));
  ASSERT_EQ(::chmod(path("ro/m.ox").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(path("ro").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  struct Case {
    std::string cwd, target, message;
  };
  const std::string denied = ": Permission denied";
  const Case cases[] = {
      {dir_, path("ro/m.ox"),
       "cannot write " + path("ro/m.ox") + ": cannot create a file in " + path("ro") + denied},
      {dir_, "ro/m.ox", "cannot write ro/m.ox: cannot create a file in ro" + denied},
      {path("ro"), "m.ox", "cannot write m.ox: cannot create a file in ." + denied},
      // Beside the link's target, which is where the temporary would go.
      {dir_, "w/link.ox", "cannot write w/link.ox: cannot create a file in w/../ro" + denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(2);
      if (::chdir(c.cwd.c_str()) != 0) ::_exit(3);
      std::string message = "written";
      try {
        stringToFile("new", c.target);
      } catch (const FileError& e) {
        message = e.what();
      }
      ssize_t n = ::write(out[1], message.data(), message.size());
      ::_exit(n == static_cast<ssize_t>(message.size()) ? 0 : 4);
    }
    ::close(out[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
      GTEST_SKIP() << "the test directory is closed to an unprivileged user";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got, c.message);
  }
  ::chmod(path("ro").c_str(), 0755);
  EXPECT_EQ(loadFile(path("ro/m.ox")), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(path("ro")), fs::directory_iterator()), 1);
}

// On SIGINT, SIGTERM and SIGHUP the temporaries of outputs not yet in place
// go, and the process ends by that signal; an output already renamed stays,
// one not yet renamed keeps its old content. A signal ignored at the start
// stays ignored.
TEST_F(FilesTest, SignalsRemoveOpenTemporaries) {
  struct Case {
    int sig;
    bool ignoredAtStart;
  };
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignoredAtStart ? ", ignored at the start" : ""));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    put("a.ox", "old a");
    put("b.ox", "old b");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.ignoredAtStart) ::signal(c.sig, SIG_IGN);
      removeTemporariesOnSignals();
      stringToFile("new done", path("done.ox"));
      AtomicFileWriter a(path("a.ox"));
      a.write("new a");
      // In the background, a piece still queued behind one being written.
      AtomicFileWriter b(path("b.ox"), false, true);
      for (int i = 0; i < 4; ++i) b.write(std::string(1 << 20, 'b'));
      AtomicFileWriter c2(path("new.ox"));
      c2.write("new");
      if (::write(ready[1], "r", 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ::close(ready[0]);
    ::kill(pid, c.sig);
    if (c.ignoredAtStart) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(pid, SIGTERM);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.ignoredAtStart ? SIGTERM : c.sig);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.ox", "b.ox", "done.ox"}));
    EXPECT_EQ(loadFile(path("a.ox")), "old a");
    EXPECT_EQ(loadFile(path("b.ox")), "old b");
    EXPECT_EQ(loadFile(path("done.ox")), "new done");
  }
}

// What a writer in pieces leaves: the target whole or untouched, never a
// temporary.
TEST_F(FilesTest, AtomicFileWriterAppearsWholeOrNotAtAll) {
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  put("out.ox", "old");
  {
    AtomicFileWriter w(path("out.ox"));
    w.write("new ");
    EXPECT_EQ(loadFile(path("out.ox")), "old");
  }
  EXPECT_EQ(loadFile(path("out.ox")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.ox"});
  {
    AtomicFileWriter w(path("out.ox"));
    w.write("dropped");
    w.restart();
    w.write("a");
    w.write("b");
    w.commit();
  }
  EXPECT_EQ(loadFile(path("out.ox")), "ab");
  {
    AtomicFileWriter w(path("empty.ox"));
    w.commit();
  }
  EXPECT_EQ(loadFile(path("empty.ox")), "");
  fs::create_directories(path("adir"));
  AtomicFileWriter toDir(path("adir"));
  toDir.write("x");
  try {
    toDir.commit();
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + path("adir") + ": Is a directory");
  }
  AtomicFileWriter noDir(path("no/such/out.ox"));
  noDir.write("x");
  EXPECT_THROW(noDir.commit(), FileError);
  EXPECT_EQ(entries(), (std::vector<std::string>{"adir", "empty.ox", "out.ox"}));
}

// A writer in the background: large pieces go through its thread, small
// ones before the first large one are written at once; the file holds them
// in order either way, restart and drop included.
TEST_F(FilesTest, BackgroundWriterKeepsPiecesInOrder) {
  const std::string big1(100000, 'a');
  const std::string big2(70000, 'b');
  const std::string kRestart = "<restart>";
  struct Case {
    std::vector<std::string> pieces;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"head ", big1, "mid", big2, big1, "tail"}, "head " + big1 + "mid" + big2 + big1 + "tail"},
      {{"x", big1, kRestart, big2, "y"}, big2 + "y"},
      {{big1, big2, kRestart, kRestart}, ""},
      {{"small", " only"}, "small only"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string out = path("bg" + std::to_string(i) + ".ox");
    put("bg" + std::to_string(i) + ".ox", "old");
    {
      AtomicFileWriter w(out, /*durable=*/i % 2 == 0, /*background=*/true);
      for (const std::string& piece : cases[i].pieces) {
        if (piece == kRestart) w.restart();
        else w.write(piece);
      }
      w.commit();
    }
    EXPECT_EQ(loadFile(out), cases[i].expected) << "case " << i;
  }
  {
    AtomicFileWriter dropped(path("bg0.ox"), true, true);
    for (int k = 0; k < 20; ++k) dropped.write(big1);
  }
  EXPECT_EQ(loadFile(path("bg0.ox")), cases[0].expected);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().rfind('.', 0), std::string::npos)
        << "temporary left: " << e.path();
    ++files;
  }
  EXPECT_EQ(files, cases.size());
}

// Pieces handed over in their own strings: the file holds them in order
// with copied ones, restart and drop included, and the strings given back
// are the same few again, each at least as large as the one handed over, so
// a producer touches no new memory per piece.
TEST_F(FilesTest, HandedOverPiecesComeBackAsTheSameFewBuffers) {
  const std::string big(100000, 'h');
  const std::string kRestart = "<restart>";
  struct Case {
    bool background;
    std::vector<std::string> pieces;  // "*" before a piece: handed over
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true, {"*" + big, "mid", "*" + big, "*tail"}, big + "mid" + big + "tail"},
      {true, {"head ", "*" + big, kRestart, "*" + big, big}, big + big},
      {true, {"*small", "*" + big, kRestart, kRestart}, ""},
      {false, {"*" + big, "mid", kRestart, "*x", "*" + big}, "x" + big},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string out = path("ho" + std::to_string(i) + ".ox");
    {
      AtomicFileWriter w(out, /*durable=*/i % 2 == 0, cases[i].background);
      std::string buffer;
      for (const std::string& piece : cases[i].pieces) {
        if (piece == kRestart) {
          w.restart();
        } else if (piece[0] == '*') {
          // The text is followed by scratch, which must not be written.
          buffer.assign(piece, 1);
          const size_t n = buffer.size();
          buffer += "SCRATCH";
          const size_t capacity = buffer.capacity();
          w.handOver(buffer, n);
          EXPECT_GE(buffer.capacity(), capacity) << "case " << i;
        } else {
          w.write(piece);
        }
      }
      w.commit();
    }
    EXPECT_EQ(loadFile(out), cases[i].expected) << "case " << i;
  }

  std::set<const char*> buffers;
  {
    AtomicFileWriter w(path("ho.ox"), true, true);
    std::string buffer;
    buffer.reserve(big.size());
    for (int k = 0; k < 30; ++k) {
      buffer.assign(big);
      w.handOver(buffer, big.size());
      buffers.insert(buffer.data());
    }
    w.commit();
  }
  EXPECT_EQ(fs::file_size(path("ho.ox")), 30 * big.size());
  // One being written, one queued, one being filled.
  EXPECT_LE(buffers.size(), 3u);
  {
    AtomicFileWriter dropped(path("ho.ox"), true, true);
    std::string buffer;
    for (int k = 0; k < 20; ++k) {
      buffer.assign(big);
      dropped.handOver(buffer, big.size());
    }
  }
  EXPECT_EQ(fs::file_size(path("ho.ox")), 30 * big.size());
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind('.', 0), std::string::npos)
        << "temporary left: " << e.path();
}

TEST_F(FilesTest, TraverseDirectoryOrder) {
  put("b.x", "");
  put("a/c.x", "");
  put("z/d.x", "");
  put("z/e.y", "");
  put("A/f.x", "");
  put(".hidden/g.x", "");
  put("a/deeper/h.x", "");
  put("Z.x", "");
  std::vector<std::string> seen;
  traverseDirectory(dir_, ".x", [&](const std::string& rel) { seen.push_back(rel); });
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden/g.x", "A/f.x", "a/deeper/h.x", "a/c.x", "z/d.x", "Z.x",
                                            "b.x"}));

  seen.clear();
  traverseDirectory(
      dir_, "", [&](const std::string& rel) { return rel != "a" && rel != "b.x"; },
      [&](const std::string& rel) { seen.push_back(rel); });
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden/g.x", "A/f.x", "z/d.x", "z/e.y", "Z.x"}));
}

TEST_F(FilesTest, TraverseDirectoryFollowsLinksWithoutLooping) {
  put("real/m.orvalin", "");
  fs::create_directory_symlink("real", path("alias"));
  fs::create_directory_symlink("..", path("real/up"));  // a cycle
  fs::create_symlink("nowhere", path("broken.orvalin"));
  std::vector<std::string> seen;
  traverseDirectory(dir_, ".orvalin", [&](const std::string& rel) { seen.push_back(rel); });
  EXPECT_EQ(seen, (std::vector<std::string>{"alias/m.orvalin", "real/m.orvalin"}));
}

// With each directory entered once, a directory reached by several names is
// walked under the first of them, and a tree of links costs no more than the
// directories it holds (without it, two links per level double the walk at
// every level). The plain walk, which markdown uses, is unchanged.
TEST_F(FilesTest, TraverseDirectoryEachDirectoryOnce) {
  constexpr int kLevels = 8;
  for (int i = 0; i <= kLevels; ++i)
    put("tree/l" + std::to_string(i) + "/m" + std::to_string(i) + ".orvalin", "");
  for (int i = 0; i < kLevels; ++i)
    for (const char* link : {"a", "b"})
      fs::create_directory_symlink("../l" + std::to_string(i + 1),
                                   path("tree/l" + std::to_string(i) + "/" + link));
  put("shared/real/m.orvalin", "");
  fs::create_directory_symlink("real", path("shared/alias"));
  fs::create_directory_symlink("..", path("shared/real/up"));

  struct Case {
    const char* base;
    bool once;
    std::vector<std::string> seen;  // empty: only the count matters
    size_t count;
  };
  std::string chain;
  std::vector<std::string> onceInTree;
  size_t everyPath = 0;  // from each l<i>, 2^(j-i) paths reach level j
  for (int i = 0; i <= kLevels; ++i) everyPath += (size_t{2} << (kLevels - i)) - 1;
  for (int i = 0; i <= kLevels; ++i) {
    onceInTree.insert(onceInTree.begin(), "l0/" + chain + "m" + std::to_string(i) + ".orvalin");
    chain += "a/";
  }
  const std::vector<Case> cases = {
      {"shared", true, {"alias/m.orvalin"}, 1},
      {"shared", false, {"alias/m.orvalin", "real/m.orvalin"}, 2},
      {"tree", true, onceInTree, onceInTree.size()},
      {"tree", false, {}, everyPath},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    traverseDirectory(
        path(c.base), ".orvalin", [](const std::string&) { return true; },
        [&](const std::string& rel) { seen.push_back(rel); }, WalkBounds{c.once, {}});
    if (!c.seen.empty()) {
      EXPECT_EQ(seen, c.seen) << c.base << " once=" << c.once;
    }
    EXPECT_EQ(seen.size(), c.count) << c.base << " once=" << c.once;
  }
}

// A walk told to stop ends at once: it reports what it found before and
// nothing after, and asks no more.
TEST_F(FilesTest, TraverseDirectoryStopsWhenTold) {
  put("a/x.orvalin", "");
  put("a/y.orvalin", "");
  put("b/c/z.orvalin", "");
  put("t.orvalin", "");
  std::vector<std::string> all;
  traverseDirectory(dir_, ".orvalin", [&](const std::string& rel) { all.push_back(rel); });
  ASSERT_EQ(all, (std::vector<std::string>{"a/x.orvalin", "a/y.orvalin", "b/c/z.orvalin", "t.orvalin"}));
  int asked = 0;
  int stopAt = 0;
  bool stopped = false;
  bool askedAfterStop = false;
  std::vector<std::string> seen;
  const WalkBounds bounds{true, [&] {
                            askedAfterStop = askedAfterStop || stopped;
                            stopped = ++asked > stopAt;
                            return stopped;
                          }};
  std::set<size_t> prefixes;  // how many files a walk stopped at each question reported
  for (stopAt = 0; seen.size() < all.size(); ++stopAt) {
    asked = 0;
    stopped = askedAfterStop = false;
    seen.clear();
    traverseDirectory(
        dir_, ".orvalin", [](const std::string&) { return true; },
        [&](const std::string& rel) { seen.push_back(rel); }, bounds);
    EXPECT_FALSE(askedAfterStop) << stopAt;
    ASSERT_LE(seen.size(), all.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), all.begin())) << stopAt;
    EXPECT_TRUE(prefixes.empty() || seen.size() >= *prefixes.rbegin()) << stopAt;
    prefixes.insert(seen.size());
    ASSERT_LT(stopAt, 1000);
  }
  EXPECT_EQ(prefixes, (std::set<size_t>{0, 1, 2, 3, 4}));
}

TEST_F(FilesTest, TraverseDirectoryReachesDeepFiles) {
  // Generated trees nest deep; a file is reported however far down it lies,
  // as long as the system can name its path.
  std::string rel;
  for (int level = 0; level < 300; ++level) rel += "d/";
  put(rel + "m.orvalin", "");
  std::vector<std::string> seen;
  traverseDirectory(dir_, ".orvalin", [&](const std::string& r) { seen.push_back(r); });
  EXPECT_EQ(seen, (std::vector<std::string>{rel + "m.orvalin"}));
}

TEST_F(FilesTest, TraverseDirectoryOfNothing) {
  put("file.x", "");
  int calls = 0;
  traverseDirectory(path("file.x"), "", [&](const std::string&) { ++calls; });
  traverseDirectory(path("missing"), "", [&](const std::string&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvalin::cutil
