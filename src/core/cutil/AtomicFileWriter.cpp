#include "core/cutil/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/cutil/Logger.h"
#include "core/cutil/Temporaries.h"
#include "core/cutil/Text.h"

namespace orvalin::cutil {

namespace {

FileError writeError(const std::string& path, const std::string& reason) {
  return FileError(FileError::Kind::WriteFailed, "cannot write " + toValidUtf8(path) + ": " + reason, reason);
}

// Pieces at least this large go to a background writer's thread.
constexpr size_t kLargePieceBytes = size_t{64} << 10;

}  // namespace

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
        writeError(path_, "cannot create a file in " + toValidUtf8(shownDir) + ": " + std::strerror(err)));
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
      OV_DEBUG("{}: owner and group not kept: {}", toValidUtf8(path_), std::strerror(errno));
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

}  // namespace orvalin::cutil
