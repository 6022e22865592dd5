#include "core/cutil/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

std::string getCodeSourceLocation() {
  const std::optional<std::string> exe = executablePath();
  if (!exe) return std::string("(could not get source location: ") + std::strerror(errno) + ")";
  return percentEncodePath(*exe);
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

}  // namespace orvalin::cutil
