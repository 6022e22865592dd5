/*
 * An spdlog sink that appends records to <base>.log and keeps the directory tidy. At set
 * intervals, and before the record is written, sink_it_ moves an earlier day's records to a dated
 * file and removes surplus dated files. append() also rotates the file when it grows past its size
 * limit. While a Hold lives, records gather in memory and go out together. spdlog's base sink
 * calls sink_it_ with mutex_ held, and hold() and release() take the same mutex.
 */
#include "lsp/server/DailyFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/cutil/AtomicFileWriter.h"
#include "core/cutil/Files.h"

namespace orvalin::lsp {

namespace fs = std::filesystem;

namespace {

// 1 << 20 is 1,048,576 bytes; past that, held records are written although the hold goes on.
constexpr size_t kPendingLimit = 1 << 20;

std::tm localDay(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

/// Copies `from` to `to` whole or not at all, the way every file is replaced.
bool copyWhole(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  try {
    cutil::AtomicFileWriter out(to, false);
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(in, buf, sizeof buf);
      // A signal can interrupt the read before any data came; that is no failure, so it is tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Zero means the end of the file; a negative count is a read error, and then nothing is
        // committed.
        ok = n == 0;
        break;
      }
      out.write(std::string_view(buf, static_cast<size_t>(n)));
    }
    if (ok) out.commit();
  } catch (const std::exception&) {
    ok = false;
  }
  ::close(in);
  return ok;
}

}  // namespace

DailyFileSink::DailyFileSink(Options options) : options_(std::move(options)) {
  open();
  if (fd_ < 0)
    throw std::runtime_error("cannot open the log file " + currentPath() + ": " + std::strerror(errno));
}

void DailyFileSink::open() {
  std::string path = currentPath();
  // O_APPEND matters to roll(): after it truncates the file, the next write lands at the new end,
  // not at the old offset.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  struct stat st {};
  // Starts from the size on disk, so records from an earlier run count towards the limit.
  size_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void DailyFileSink::append(std::string_view text) {
  // Where the file cannot be reopened, records are lost; serving goes on.
  if (fd_ < 0) return;
  if (cutil::writeAll(fd_, text)) size_ += text.size();
  // Checked after the write, so the file may pass the limit by the last text: with a limit of 100,
  // 90 bytes plus 20 are written and the file then rotates at 110.
  if (size_ <= options_.maxBytes) return;
  // Nothing can be logged from here: the record would come back to this sink.
  ::close(fd_);
  std::string path = currentPath();
  ::rename(path.c_str(), cutil::rotatedName(path).c_str());
  open();
}

DailyFileSink::~DailyFileSink() {
  if (fd_ >= 0) writePending();
  // Tested again because writePending() can rotate the file and fail to reopen it.
  if (fd_ >= 0) ::close(fd_);
}

std::string DailyFileSink::currentPath() const { return options_.dir + "/" + options_.base + ".log"; }

std::string DailyFileSink::datedName(std::chrono::system_clock::time_point t) const {
  std::tm tm = localDay(std::chrono::system_clock::to_time_t(t));
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  return options_.base + day + ".log";
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  auto now = options_.now();
  // Rolling has to come before the append: roll() judges by the file's modification time, which a
  // write would move to today.
  if (!rolledOnce_ || now - lastRoll_ >= options_.rollEvery) {
    rolledOnce_ = true;
    lastRoll_ = now;
    roll(now);
  }
  if (!cleanedOnce_ || now - lastClean_ >= options_.cleanEvery) {
    cleanedOnce_ = true;
    lastClean_ = now;
    clean();
  }
  if (holds_ > 0) {
    formatter_->format(msg, pending_);
    // A warning or worse goes out at once, together with the records held before it, so the order
    // in the file is kept.
    if (msg.level >= spdlog::level::warn || pending_.size() > kPendingLimit) writePending();
    return;
  }
  spdlog::memory_buf_t buf;
  formatter_->format(msg, buf);
  append(std::string_view(buf.data(), buf.size()));
}

void DailyFileSink::writePending() {
  if (pending_.size() > 0) append(std::string_view(pending_.data(), pending_.size()));
  pending_.clear();
}

void DailyFileSink::hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++holds_;
}

void DailyFileSink::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Holds nest; the last release writes what has gathered.
  if (--holds_ == 0) writePending();
}

DailyFileSink::Hold::Hold() {
  auto* logger = spdlog::default_logger_raw();
  if (!logger) return;
  for (const auto& sink : logger->sinks())
    if (auto file = std::dynamic_pointer_cast<DailyFileSink>(sink)) {
      file->hold();
      // The shared pointer keeps the sink alive until the matching release, even if the default
      // logger is replaced meanwhile.
      sinks_.push_back(std::move(file));
    }
}

DailyFileSink::Hold::~Hold() {
  for (const auto& sink : sinks_) sink->release();
}

void DailyFileSink::roll(std::chrono::system_clock::time_point now) {
  struct stat st {};
  std::string path = currentPath();
  if (::stat(path.c_str(), &st) != 0) return;
  std::tm changed = localDay(st.st_mtime);
  std::tm today = localDay(std::chrono::system_clock::to_time_t(now));
  // The year is compared first: 31 December has day-of-year 364 or 365 and 1 January has 0, so the
  // day alone would miss the new year.
  bool earlier = changed.tm_year < today.tm_year ||
                 (changed.tm_year == today.tm_year && changed.tm_yday < today.tm_yday);
  if (!earlier) return;
  std::string dated = options_.dir + "/" + datedName(std::chrono::system_clock::from_time_t(st.st_mtime));
  std::error_code ec;
  // A dated file that is already there is not overwritten; the current file then simply goes on.
  if (fs::exists(dated, ec) || ec) return;
  // The records are emptied only once they are safe in the dated file.
  if (fd_ >= 0 && copyWhole(path, dated)) {
    if (::ftruncate(fd_, 0) != 0) return;
    size_ = 0;
  }
}

void DailyFileSink::clean() {
  std::error_code ec;
  std::string current = options_.base + ".log";
  struct Entry {
    fs::path path;
    fs::file_time_type time;
  };
  std::vector<Entry> others;
  for (fs::directory_iterator it(options_.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name == current) continue;
    // <base>YYYY-MM-DD.log
    const std::string& b = options_.base;
    // 14 is the ten characters of the day plus the four of ".log". Files of other shapes are left
    // alone.
    if (name.size() != b.size() + 14 || name.compare(0, b.size(), b) != 0 ||
        name.compare(name.size() - 4, 4, ".log") != 0)
      continue;
    std::string_view day(name.data() + b.size(), 10);
    bool shape = true;
    for (size_t i = 0; i < 10; ++i)
      shape = shape && (i == 4 || i == 7 ? day[i] == '-' : day[i] >= '0' && day[i] <= '9');
    if (!shape) continue;
    std::error_code tec;
    auto t = fs::last_write_time(it->path(), tec);
    if (tec) continue;
    others.push_back({it->path(), t});
  }
  // The current file counts towards `keep`, and 0 turns the removal off. With keep = 5 and six
  // dated files, newest first, indexes 4 and 5 are removed, which leaves four dated files and the
  // current one.
  if (options_.keep == 0 || others.size() + 1 <= options_.keep) return;
  std::sort(others.begin(), others.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
  for (size_t i = options_.keep - 1; i < others.size(); ++i) fs::remove(others[i].path, ec);
}

}  // namespace orvalin::lsp
