#pragma once
// Whole-file reading and writing, loading Orvalin sources, naming a source
// relative to the mission base directory, and a sorted directory walk.
// Every file is UTF-8: reading decodes strictly, writing adds no BOM.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

/// Writes the whole of `text` to `fd`, going on after short and interrupted
/// writes; false on the first failure (errno tells).
bool writeAll(int fd, std::string_view text);

/// Writes `text` to `path`, creating the file or replacing its whole content.
/// The new content appears whole or not at all: it is written to a temporary
/// file beside the target, which then replaces it. Missing parent directories
/// are not created. Throws FileError on failure (the target is left as it was).
/// A failure to create that temporary names the directory that refused it:
/// "cannot write <path>: cannot create a file in <dir>: <reason>".
/// A target that exists and is no regular file (a device, a FIFO) is not
/// replaced but opened and written in place, once the whole text is known; a
/// FIFO waits for its reader, as the shell's redirection does.
/// A target that exists with no write bit in its mode is not replaced, even
/// by root: FileError "cannot write <path>: the file is read-only".
/// A replaced file keeps its mode, and its owner and group where the user may
/// set them.
/// With `durable` false the new content is not forced to the disk before the
/// rename: a crash of the machine may lose it, but a reader never sees half
/// of it. For output that is cheap to make again, written by the thousand.
void stringToFile(std::string_view text, const std::string& path, bool durable = true);

/// A file written in pieces that appears whole or not at all, the way
/// stringToFile writes it: the pieces go to a temporary file beside the
/// target, which replaces the target on commit. Dropped without a commit, it
/// removes the temporary and leaves the target as it was.
///
/// With `background`, large pieces are copied (or handed over) and written by
/// a thread of the writer's own, so that a producer of many pieces (the compile's XML) goes
/// on while the system copies the last one; at most
/// kQueuedPieces wait at a time. Small pieces before the first large one are
/// written at once, as without it.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path, bool durable = true, bool background = false);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  /// Appends `text`. Never throws: the first failure is kept for commit.
  void write(std::string_view text);
  /// Appends the first `n` characters of `buffer`, as write does. In the
  /// background the string itself is queued instead of a copy, and `buffer`
  /// gets back one written before (or a new one) of at least its capacity,
  /// whose size and characters mean nothing: a producer that fills it again
  /// copies nothing and touches no new memory.
  void handOver(std::string& buffer, size_t n);
  /// Empties the file again.
  void restart();
  /// Puts what was written in place of the target. Throws FileError, with
  /// stringToFile's messages, for the first failure of any step.
  void commit();

  static constexpr size_t kQueuedPieces = 1;

 private:
  struct Background;
  void open();
  void commitInPlace();
  void writeNow(std::string_view text);
  /// Whether a piece of `size` is taken at all; starts the thread on the
  /// first large one.
  bool accepts(size_t size);
  /// Queues `text`, or the first `n` characters of `*whole` in that string
  /// itself (giving a free one back).
  void enqueue(std::string_view text, std::string* whole);
  /// The background thread: writes the queued pieces until told to stop.
  void writeQueued(Background& q);
  /// Waits until the background thread has written every queued piece.
  void drain();
  std::string path_;
  bool durable_;
  bool background_;
  std::unique_ptr<Background> queue_;
  std::string tmp_;
  std::string target_;
  int fd_ = -1;
  bool opened_ = false;
  bool exists_ = false;
  unsigned mode_ = 0;
  unsigned owner_ = 0;
  unsigned group_ = 0;
  std::optional<FileError> openError_;
  int writeErrno_ = 0;
  bool ownsTemporary_ = false;
  /// The slot of the temporary's name among those removed on a signal.
  size_t registered_ = ~size_t{0};
  /// The target is no regular file: what is written is kept here and
  /// written to it in place on commit.
  bool inPlace_ = false;
  std::string staged_;
  bool done_ = false;
};

/// From now on, SIGINT, SIGTERM and SIGHUP remove every temporary file of an
/// output not yet in place, then end the process by the same signal. A
/// signal ignored when the process started stays ignored (nohup, a
/// background job). Called once, by the process entry, before any thread.
void removeTemporariesOnSignals();
/// Removes every temporary file of an output not yet in place and ends the
/// process by `sig` at its default action, from ordinary code (standard
/// output whose reader went away, SIGPIPE).
[[noreturn]] void endBySignalLeavingNoTemporary(int sig);

/// The content of `path`, control-trimmed; none (with a debug line) when
/// nothing is at the path (the name or a directory on its way does not
/// exist, a link leads nowhere). Any other failure throws FileError: one that
/// opens no file (a directory, access denied) as CannotOpen, its message
/// "<path>: cannot read the file: <cause>" and its reason that message
/// without "<path>: "; invalid UTF-8 and the other kinds as loadFile throws them.
std::optional<std::string> loadSource(const std::string& path);

/// A source as loadSource gives it, with what the trimming removed from the
/// file's start: positions in the file as it lies on disk count those
/// characters too.
struct TrimmedSource {
  std::string text;
  std::string lead;
  bool operator==(const TrimmedSource&) const = default;
};

/// loadSource(path), keeping the removed lead.
std::optional<TrimmedSource> loadTrimmedSource(const std::string& path);

/// A loaded source file: its text, the name diagnostics show and what the
/// trimming removed from the file's start (TrimmedSource::lead).
struct SourceFile {
  std::string text;
  std::string filename;
  std::string lead;
  bool operator==(const SourceFile&) const = default;
};

/// The name a bounded file (a log, a trace) is renamed to when it is full:
/// "dir/tracy.txt" gives "dir/tracy.1.txt"; a name without an extension gets
/// ".1" appended.
std::string rotatedName(const std::string& path);

/// `path` with every run of "/" collapsed and a trailing "/" removed.
std::string normalizeSlashes(std::string_view path);

/// loadSource(path), named by the path in normal form (normalizeSlashes).
std::optional<SourceFile> loadOrvalin(const std::string& path);

/// The name a source gets relative to the mission base directory: when
/// `missionDir` is given and `filename` begins with it and "/", the rest of
/// the name (logged at debug level); otherwise `filename` unchanged.
std::string adjustOrvalinSourceFilename(const std::string& filename,
                                        const std::optional<std::string>& missionDir);

/// What bounds a directory walk beyond the links it does not follow round.
struct WalkBounds {
  /// Enter each directory once in the whole walk (known by device and inode),
  /// under the first name that reaches it, instead of once on the current
  /// path: a tree of links then costs no more than the directories it holds,
  /// and a walk of the whole file system ends.
  bool eachDirectoryOnce = false;
  /// Asked before each entry is looked at; once it answers true the walk
  /// ends where it stands, having reported what it found so far.
  std::function<bool()> stop;
};

/// Calls `callback` with the path relative to `baseDir` (e.g. "sub/b.orvalin")
/// of every regular file below `baseDir` whose name ends with `suffix` and that
/// `accept` allows. `accept` gets the relative path of each directory and file
/// entry ("sub", "sub/b.orvalin"). Subdirectories come first, each walked
/// completely, then the directory's files; names in code-unit order. Links
/// are followed, but a directory already on the current path is not entered
/// again (nor, with `bounds.eachDirectoryOnce`, one entered before). A base
/// that is not a readable directory yields nothing.
void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<bool(const std::string&)>& accept,
                       const std::function<void(const std::string&)>& callback,
                       const WalkBounds& bounds = {});
void traverseDirectory(const std::string& baseDir, std::string_view suffix,
                       const std::function<void(const std::string&)>& callback);

}  // namespace orvalin::cutil
