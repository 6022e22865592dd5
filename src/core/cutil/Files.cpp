#include "core/cutil/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"

namespace orvalin::cutil {

namespace {

std::string describe(const std::string& path) { return toValidUtf8(path); }

/// Closes a descriptor on every path out.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

}  // namespace

std::optional<std::string> executablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::nullopt;
    // A result that fills the buffer may have been cut: try a larger one.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

bool writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

/// Byte offset of the first ill-formed UTF-8 sequence.
size_t firstInvalidUtf8(std::string_view s) {
  size_t lo = 0;
  // Walk sequence by sequence so the offset is exact.
  while (lo < s.size()) {
    size_t len = 1;
    auto lead = static_cast<unsigned char>(s[lo]);
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) len = 2;
      else if ((lead & 0xF0) == 0xE0) len = 3;
      else if ((lead & 0xF8) == 0xF0) len = 4;
      else return lo;
      if (lo + len > s.size() || !isValidUtf8(s.substr(lo, len))) return lo;
    }
    lo += len;
  }
  return s.size();
}

/// UTF-16 code units of a name, for ordinal ordering.
std::u16string utf16Key(std::string_view s) {
  std::u16string out;
  size_t p = 0;
  while (p < s.size()) {
    auto lead = static_cast<unsigned char>(s[p]);
    size_t len = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 1;
    if (len == 1 || p + len > s.size() || !isValidUtf8(s.substr(p, len))) {
      out += static_cast<char16_t>(lead);
      ++p;
      continue;
    }
    char32_t c = lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[p + k]) & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    p += len;
  }
  return out;
}

}  // namespace

namespace {

FileError writeError(const std::string& path, const std::string& reason) {
  return FileError(FileError::Kind::WriteFailed, "cannot write " + describe(path) + ": " + reason, reason);
}

// The names of the temporary files not yet renamed into place, for the
// signal handler to remove. A name is registered before its file is created
// and let go after the file is renamed or removed, so that no moment leaves a
// file the handler does not know.
//
// The handler may not lock: a thread changing the list blocks the signals
// while it does (so the handler never interrupts a change in its own thread)
// and raises `busy`; the handler raises `dying` and waits for `busy` to drop.
// A change that finds `dying` raised never starts: the process is ending.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Temporaries {
  std::mutex mutex;
  std::atomic<int> busy{0};
  std::atomic<int> dying{0};
  std::atomic<int> cleaned{0};
  std::vector<char*> names;  // malloc'd; null where a slot is free
};
constinit Temporaries temporaries;

sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  return set;
}

/// A change of the list: the cleanup signals blocked in this thread, the
/// other threads kept out, the handler told to wait.
class TemporariesChange {
 public:
  TemporariesChange() {
    sigset_t set = cleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    temporaries.mutex.lock();
    temporaries.busy.store(1);
    if (temporaries.dying.load()) {
      // A handler in another thread removes the files and ends the process.
      temporaries.busy.store(0);
      for (;;) ::pause();
    }
  }
  ~TemporariesChange() {
    temporaries.busy.store(0);
    temporaries.mutex.unlock();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  TemporariesChange(const TemporariesChange&) = delete;
  TemporariesChange& operator=(const TemporariesChange&) = delete;

 private:
  sigset_t old_;
};

constexpr size_t kNoSlot = ~size_t{0};

size_t registerTemporary(const std::string& name) {
  char* copy = static_cast<char*>(std::malloc(name.size() + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, name.c_str(), name.size() + 1);
  TemporariesChange change;
  auto& names = temporaries.names;
  auto free = std::find(names.begin(), names.end(), nullptr);
  if (free != names.end()) {
    *free = copy;
    return static_cast<size_t>(free - names.begin());
  }
  names.push_back(copy);
  return names.size() - 1;
}

void unregisterTemporary(size_t& slot) {
  if (slot == kNoSlot) return;
  char* name = nullptr;
  {
    TemporariesChange change;
    std::swap(name, temporaries.names[slot]);
  }
  std::free(name);
  slot = kNoSlot;
}

extern "C" void removeTemporariesAndDie(int sig) {
  const int saved = errno;
  if (temporaries.dying.exchange(1) == 0) {
    while (temporaries.busy.load() != 0) {
    }
    for (char* name : temporaries.names)
      if (name) ::unlink(name);
    temporaries.cleaned.store(1);
  } else {
    // Another thread's handler is removing them.
    while (temporaries.cleaned.load() == 0) {
    }
  }
  // Ends by the signal itself once the handler returns, which unblocks it.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = saved;
}

}  // namespace

void removeTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndDie;
  action.sa_mask = cleanupSignalSet();
  for (int sig : kCleanupSignals) {
    struct sigaction was {};
    if (::sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void endBySignalLeavingNoTemporary(int sig) {
  // No cleanup signal may interrupt the cleanup in this thread (its handler
  // would wait for this very cleanup), and `sig` must reach the process at once.
  sigset_t blocked = cleanupSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
  removeTemporariesAndDie(sig);
  ::_exit(128 + sig);
}

// Pieces at least this large go to a background writer's thread.
constexpr size_t kLargePieceBytes = size_t{64} << 10;

namespace {

FileError isADirectory(const std::string& path) {
  return FileError(FileError::Kind::CannotOpen,
                   "cannot open " + describe(path) + ": " + std::strerror(EISDIR), std::strerror(EISDIR),
                   EISDIR);
}

}  // namespace

std::string loadFile(const std::string& path) {
  // The system would read the name only up to the NUL: another file.
  if (path.find('\0') != std::string::npos) {
    std::string shown;
    for (char c : describe(path)) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    throw FileError(FileError::Kind::CannotOpen, "cannot open " + shown + ": the name holds a NUL character",
                    "the name holds a NUL character");
  }
  // Non-blocking, so that opening a pipe without writer returns at once; the
  // type check below then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    throw FileError(FileError::Kind::CannotOpen, "cannot open " + describe(path) + ": " + std::strerror(err),
                    std::strerror(err), err);
  }
  Fd guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    throw FileError(FileError::Kind::ReadFailed,
                    "cannot read " + describe(path) + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw isADirectory(path);
  if (!S_ISREG(st.st_mode)) {
    throw FileError(FileError::Kind::NotRegular, describe(path) + ": not a regular file; not read");
  }
  const std::string tooLarge = describe(path) + ": larger than 1 GiB; not read";
  if (st.st_size > kMaxFileBytes) throw FileError(FileError::Kind::TooLarge, tooLarge);
  // Read straight into the text, sized for the whole file and one byte more,
  // so that the read finding the end needs no larger buffer.
  std::string content(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t filled = 0;
  while (true) {
    if (filled == content.size()) {
      // The size can grow while the file is read (or a special file reports none).
      content.resize(std::min<size_t>(std::max<size_t>(2 * filled, 65536), kMaxFileBytes + 1));
    }
    ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EISDIR) throw isADirectory(path);
      throw FileError(FileError::Kind::ReadFailed,
                      "cannot read " + describe(path) + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
    if (static_cast<long long>(filled) > kMaxFileBytes) throw FileError(FileError::Kind::TooLarge, tooLarge);
  }
  content.resize(filled);
  if (!isValidUtf8(content)) {
    throw FileError(FileError::Kind::InvalidUtf8, describe(path) + ": not valid UTF-8 text (byte offset " +
                                                      std::to_string(firstInvalidUtf8(content)) + ")");
  }
  return content;
}

void stringToFile(std::string_view text, const std::string& path, bool durable) {
  AtomicFileWriter file(path, durable);
  file.write(text);
  file.commit();
}

struct AtomicFileWriter::Background {
  std::mutex mutex;
  std::condition_variable changed;
  struct Piece {
    std::string buffer;
    size_t size;  // the text is the first `size` characters of the buffer
  };
  std::deque<Piece> pieces;        // queued, oldest first
  std::vector<std::string> spare;  // written pieces, kept for their capacity
  bool writing = false;            // the thread holds a piece
  bool stop = false;
  std::thread thread;

  /// Lets the thread write what is queued, then end; waits for it.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
    thread.join();
  }
};

AtomicFileWriter::AtomicFileWriter(std::string path, bool durable, bool background)
    : path_(std::move(path)), durable_(durable), background_(background) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (queue_) {
    // Dropped: what still waits is not worth writing.
    {
      std::lock_guard<std::mutex> lock(queue_->mutex);
      queue_->pieces.clear();
    }
    queue_->finish();
  }
  if (fd_ >= 0) ::close(fd_);
  if (ownsTemporary_) ::unlink(tmp_.c_str());
  unregisterTemporary(registered_);
}

void AtomicFileWriter::open() {
  opened_ = true;
  // Write through a link to its target, so the link itself survives.
  std::string target = path_;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat lst {};
    if (::lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
    std::vector<char> buf(4096);
    ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) break;
    std::string link(buf.data(), static_cast<size_t>(n));
    if (!link.empty() && link[0] == '/') {
      target = link;
    } else {
      size_t slash = target.rfind('/');
      target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
  }
  struct stat st {};
  exists_ = ::stat(target.c_str(), &st) == 0;
  if (exists_ && S_ISDIR(st.st_mode)) {
    openError_.emplace(writeError(path_, "Is a directory"));
    return;
  }
  // A file with no write bit at all was made read-only on purpose (rm asks
  // before removing one): it is not replaced, whoever runs the tool.
  if (exists_ && (st.st_mode & 0222) == 0) {
    openError_.emplace(writeError(path_, "the file is read-only"));
    return;
  }
  if (exists_ && !S_ISREG(st.st_mode)) {
    // A device or a FIFO is the place the output goes, not a file to
    // replace: renaming over it would destroy the node (/dev/null itself,
    // for root). Kept until commit, so that a restarted or failed output
    // never reaches it in part.
    inPlace_ = true;
    target_ = std::move(target);
    return;
  }
  mode_ = exists_ ? (st.st_mode & 07777) : 0666;
  owner_ = exists_ ? st.st_uid : static_cast<uid_t>(-1);
  group_ = exists_ ? st.st_gid : static_cast<gid_t>(-1);

  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Seeded once: opening the random device for every file written costs more
  // than the write itself; O_EXCL keeps a clash with another process harmless.
  static std::atomic<uint32_t> next{std::random_device{}()};
  int err = 0;
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    tmp_ = dir + "." + base + ".tmp" + std::to_string(next.fetch_add(1, std::memory_order_relaxed) % 1000000);
    registered_ = registerTemporary(tmp_);
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists_ ? 0600 : 0666);
    if (fd_ >= 0) break;
    err = errno;
    // Not ours: another process's file of that name stays.
    unregisterTemporary(registered_);
    if (err != EEXIST) break;
  }
  if (fd_ < 0) {
    // The target itself may well be writable: say what was refused.
    std::string shownDir = dir.empty()      ? std::string(".")
                           : dir.size() > 1 ? dir.substr(0, dir.size() - 1)
                                            : dir;
    openError_.emplace(
        writeError(path_, "cannot create a file in " + describe(shownDir) + ": " + std::strerror(err)));
    return;
  }
  ownsTemporary_ = true;
  target_ = std::move(target);
}

bool AtomicFileWriter::accepts(size_t size) {
  if (done_) return false;
  if (!opened_) open();
  if (openError_) return false;
  if (!queue_ && background_ && !inPlace_ && size >= kLargePieceBytes) {
    try {
      queue_ = std::make_unique<Background>();
      queue_->thread = std::thread([this, q = queue_.get()] { writeQueued(*q); });
    } catch (const std::exception&) {
      // No thread to be had: every piece is written here.
      queue_.reset();
      background_ = false;
    }
  }
  return true;
}

void AtomicFileWriter::write(std::string_view text) {
  if (!accepts(text.size())) return;
  if (!queue_) return writeNow(text);
  enqueue(text, nullptr);
}

void AtomicFileWriter::handOver(std::string& buffer, size_t n) {
  if (!accepts(n)) return;
  if (!queue_) return writeNow(std::string_view(buffer).substr(0, n));
  enqueue(std::string_view(buffer).substr(0, n), &buffer);
}

void AtomicFileWriter::enqueue(std::string_view text, std::string* whole) {
  // From here on every piece goes through the queue, so that they stay in
  // order; the thread alone touches the file until the queue is drained.
  Background& q = *queue_;
  {
    std::unique_lock<std::mutex> lock(q.mutex);
    q.changed.wait(lock, [&] { return q.pieces.size() < kQueuedPieces; });
    std::string piece;
    if (!q.spare.empty()) {
      piece = std::move(q.spare.back());
      q.spare.pop_back();
    }
    if (whole) {
      // Too small a spare is not grown: that would copy its old characters.
      if (piece.capacity() < whole->capacity()) {
        piece = std::string();
        piece.reserve(whole->capacity());
      }
      piece.swap(*whole);
      q.pieces.push_back({std::move(piece), text.size()});
    } else {
      // Room to spare: the pieces of a producer differ a little in size, and
      // a buffer grown anew for each would touch new memory each time.
      piece.clear();
      if (piece.capacity() < text.size()) piece.reserve(text.size() + text.size() / 4);
      piece.assign(text);
      q.pieces.push_back({std::move(piece), text.size()});
    }
  }
  q.changed.notify_all();
}

void AtomicFileWriter::writeQueued(Background& q) {
  std::unique_lock<std::mutex> lock(q.mutex);
  while (true) {
    q.changed.wait(lock, [&] { return q.stop || !q.pieces.empty(); });
    if (q.pieces.empty()) return;
    Background::Piece piece = std::move(q.pieces.front());
    q.pieces.pop_front();
    q.writing = true;
    lock.unlock();
    writeNow(std::string_view(piece.buffer).substr(0, piece.size));
    lock.lock();
    q.writing = false;
    // Not cleared: a producer that gets it back fills it again, and had
    // better not pay for its characters being set anew.
    q.spare.push_back(std::move(piece.buffer));
    q.changed.notify_all();
  }
}

void AtomicFileWriter::drain() {
  if (!queue_) return;
  std::unique_lock<std::mutex> lock(queue_->mutex);
  queue_->changed.wait(lock, [&] { return queue_->pieces.empty() && !queue_->writing; });
}

void AtomicFileWriter::writeNow(std::string_view text) {
  if (writeErrno_ != 0) return;
  if (inPlace_) {
    staged_ += text;
    return;
  }
  if (!writeAll(fd_, text)) writeErrno_ = errno;
}

void AtomicFileWriter::restart() {
  if (!opened_ || openError_ || done_) return;
  drain();
  if (writeErrno_ != 0) return;
  if (inPlace_) {
    staged_.clear();
    return;
  }
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) writeErrno_ = errno;
}

void AtomicFileWriter::commit() {
  if (done_) return;
  if (!opened_) open();
  done_ = true;
  if (queue_) {
    queue_->finish();
    queue_.reset();
  }
  if (openError_) throw *openError_;
  if (inPlace_) return commitInPlace();
  bool ok = writeErrno_ == 0;
  int err = writeErrno_;
  if (ok && exists_) {
    // The replacement keeps the file's owner and group where this user may
    // set them, else its group alone, else it is this user's, as a new file
    // would be. Before the mode: a change of owner clears set-id bits.
    if (::fchown(fd_, owner_, group_) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), group_) != 0) {
      OV_DEBUG("{}: owner and group not kept: {}", describe(path_), std::strerror(errno));
    }
    ::fchmod(fd_, static_cast<mode_t>(mode_));
  }
  if (ok && durable_ && ::fsync(fd_) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (ok && ::rename(tmp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) ::unlink(tmp_.c_str());
  ownsTemporary_ = false;
  unregisterTemporary(registered_);
  if (!ok) throw writeError(path_, std::strerror(err));
}

void AtomicFileWriter::commitInPlace() {
  // No O_CREAT: the node is written, never made. A FIFO without a reader
  // waits for one; a socket cannot be opened at all.
  int fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (!writeAll(fd, staged_)) err = errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  }
  staged_ = std::string();
  if (err != 0) throw writeError(path_, std::strerror(err));
}

std::optional<TrimmedSource> loadTrimmedSource(const std::string& path) {
  std::string text;
  try {
    text = loadFile(path);
  } catch (const FileError& e) {
    if (e.kind() != FileError::Kind::CannotOpen) throw;
    if (e.errorNumber() != ENOENT && e.errorNumber() != ENOTDIR) {
      // Something is there: saying it is not would send the user looking for it.
      const std::string reason = "cannot read the file: " + e.reason();
      throw FileError(FileError::Kind::CannotOpen, describe(path) + ": " + reason, reason, e.errorNumber());
    }
    OV_DEBUG("could not find file: {}", path);
    return std::nullopt;
  }
  std::string lead = controlTrimInPlaceGivingLead(text);
  return TrimmedSource{std::move(text), std::move(lead)};
}

std::optional<std::string> loadSource(const std::string& path) {
  auto loaded = loadTrimmedSource(path);
  if (!loaded) return std::nullopt;
  return std::move(loaded->text);
}

std::string rotatedName(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return path + ".1";
  return path.substr(0, dot) + ".1" + path.substr(dot);
}

std::string normalizeSlashes(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<SourceFile> loadOrvalin(const std::string& path) {
  auto loaded = loadTrimmedSource(path);
  if (!loaded) return std::nullopt;
  return SourceFile{std::move(loaded->text), normalizeSlashes(path), std::move(loaded->lead)};
}

std::string adjustOrvalinSourceFilename(const std::string& filename,
                                        const std::optional<std::string>& missionDir) {
  if (missionDir) {
    std::string prefix = *missionDir + "/";
    if (filename.compare(0, prefix.size(), prefix) == 0) {
      OV_DEBUG("filename adjustment: --mission-dir=`{}` filename=`{}`", *missionDir, filename);
      return filename.substr(prefix.size());
    }
  }
  return filename;
}

namespace {

struct DirWalker {
  std::string_view suffix;
  const std::function<bool(const std::string&)>& accept;
  const std::function<void(const std::string&)>& callback;
  const WalkBounds& bounds;
  std::vector<std::pair<dev_t, ino_t>> onPath;
  std::set<std::pair<dev_t, ino_t>> entered;
  bool stopped = false;

  bool stopNow() {
    if (!stopped && bounds.stop && bounds.stop()) stopped = true;
    return stopped;
  }

  // Ends without a bound of its own: a link back to a directory on the path
  // is not entered again, and the system names no path past its own limit,
  // so the recursion stays a few thousand levels deep at most.
  void visit(const std::string& baseDir, const std::string& rel) {
    std::string dirPath = baseDir + "/" + rel;
    struct stat dst {};
    if (stopNow() || ::stat(dirPath.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return;
    auto id = std::make_pair(dst.st_dev, dst.st_ino);
    if (std::find(onPath.begin(), onPath.end(), id) != onPath.end()) return;
    if (bounds.eachDirectoryOnce && !entered.insert(id).second) return;
    DIR* d = ::opendir(dirPath.c_str());
    if (!d) return;
    std::vector<std::string> dirs, files;
    while (dirent* e = ::readdir(d)) {
      if (stopNow()) break;
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat est {};
      if (::stat((dirPath + name).c_str(), &est) != 0) continue;  // broken link
      if (S_ISDIR(est.st_mode)) dirs.push_back(name);
      else if (S_ISREG(est.st_mode)) files.push_back(name);
    }
    ::closedir(d);
    if (stopped) return;
    auto byCodeUnits = [](const std::string& a, const std::string& b) { return utf16Key(a) < utf16Key(b); };
    std::sort(dirs.begin(), dirs.end(), byCodeUnits);
    std::sort(files.begin(), files.end(), byCodeUnits);
    onPath.push_back(id);
    for (auto& name : dirs) {
      if (stopNow()) break;
      if (accept(rel + name)) visit(baseDir, rel + name + "/");
    }
    onPath.pop_back();
    for (auto& name : files) {
      if (stopNow()) return;
      bool suffixOk = name.size() >= suffix.size() &&
                      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
      if (suffixOk && accept(rel + name)) callback(rel + name);
    }
  }
};

}  // namespace

void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<bool(const std::string&)>& accept,
                       const std::function<void(const std::string&)>& callback, const WalkBounds& bounds) {
  DirWalker w{suffix, accept, callback, bounds, {}, {}};
  w.visit(baseDir, "");
}

void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<void(const std::string&)>& callback) {
  std::function<bool(const std::string&)> all = [](const std::string&) { return true; };
  traverseDirectory(baseDir, suffix, all, callback);
}

}  // namespace orvalin::cutil
