#pragma once
// Whole-file reading and the errors of file access, writing a whole text to
// a descriptor, names of files, and where the running executable lies.
// Every file is UTF-8: reading decodes strictly.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace orvalin::cutil {

/// A file could not be read or written. `what()` names the file and the
/// reason; `reason()` is the reason alone, for a caller that names the file
/// its own way.
class FileError : public std::runtime_error {
 public:
  enum class Kind {
    CannotOpen,   ///< missing, a directory, or access denied
    InvalidUtf8,  ///< the bytes are not well-formed UTF-8
    NotRegular,   ///< a pipe, device or socket: reading it could block or never end
    TooLarge,     ///< more than kMaxFileBytes
    ReadFailed,
    WriteFailed,
  };
  FileError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  FileError(Kind kind, const std::string& message, std::string reason, int errorNumber = 0)
      : std::runtime_error(message), kind_(kind), reason_(std::move(reason)), errorNumber_(errorNumber) {}
  Kind kind() const { return kind_; }
  std::string reason() const { return reason_.empty() ? what() : reason_; }
  /// The system's error number behind the failure (ENOENT, EACCES, ...); 0
  /// when the system reported none.
  int errorNumber() const { return errorNumber_; }

 private:
  Kind kind_;
  std::string reason_;
  int errorNumber_ = 0;
};

/// No file the tool reads may be larger: sources, tables and headers are
/// far smaller, and reading more would only exhaust memory.
inline constexpr long long kMaxFileBytes = 1LL << 30;

/// The whole content of `path`, unchanged (a "\r\n" stays two characters, a
/// BOM stays). Throws FileError when the file cannot be opened or read, is no
/// regular file (checked before anything is read, so a pipe never blocks),
/// holds more than kMaxFileBytes or is not valid UTF-8.
std::string loadFile(const std::string& path);

/// The path of the running executable as the kernel gives it (absolute, no
/// link left to resolve); nullopt when it cannot tell, with errno saying why.
std::optional<std::string> executablePath();

/// The absolute path of the running executable (links resolved) as the path
/// of a file URL, or "(could not get source location: <why>)".
std::string getCodeSourceLocation();

/// Writes the whole of `text` to `fd`, going on after short and interrupted
/// writes; false on the first failure (errno tells).
bool writeAll(int fd, std::string_view text);

/// The name a bounded file (a log, a trace) is renamed to when it is full:
/// "dir/tracy.txt" gives "dir/tracy.1.txt"; a name without an extension gets
/// ".1" appended.
std::string rotatedName(const std::string& path);

/// `path` with every run of "/" collapsed and a trailing "/" removed.
std::string normalizeSlashes(std::string_view path);

}  // namespace orvalin::cutil
