#pragma once
// Writing a file so that its new content appears whole or not at all.
// Writing adds no BOM.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/cutil/Files.h"

namespace orvalin::cutil {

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

}  // namespace orvalin::cutil
