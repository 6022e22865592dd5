#pragma once
// Message framing of the protocol: a block of header lines ("Name: value",
// each ended by CRLF), an empty line, then exactly Content-Length bytes of
// body. Only Content-Length is read; other headers are accepted and ignored.
#include <sys/types.h>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvalin::lsp {

/// Bytes coming in. read() gives the number of bytes stored (at most `cap`),
/// 0 at the end of input, or -1 on an error (treated as the end).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual ssize_t read(char* into, size_t cap) = 0;
  /// Whether a read would find bytes (or the end) at once, without waiting.
  virtual bool ready() { return false; }
};

/// Reads a file descriptor, retrying interrupted reads.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ssize_t read(char* into, size_t cap) override;
  bool ready() override;

 private:
  int fd_;
};

/// Reads a string in memory, in slices of at most `slice` bytes.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view data, size_t slice = 1 << 16) : data_(data), slice_(slice) {}
  ssize_t read(char* into, size_t cap) override;
  bool ready() override { return true; }

 private:
  std::string_view data_;
  size_t slice_;
};

/// The frame around one message body.
std::string frame(std::string_view body);

/// Splits the input into message bodies. A broken header block is reported
/// once; reading then resumes at the next line that starts a Content-Length
/// header, so one bad frame costs nothing but itself.
class FrameReader {
 public:
  /// Bodies above this size (by default) are skipped (read and dropped) and reported.
  static constexpr size_t kMaxBody = size_t{256} << 20;
  /// Header blocks above this size are broken.
  static constexpr size_t kMaxHeader = 8192;

  enum class Kind { Message, Broken, End };
  struct Frame {
    Kind kind = Kind::End;
    std::string body;     ///< Message: the body bytes as sent
    std::string problem;  ///< Broken: why
  };

  explicit FrameReader(ByteSource& source, size_t maxBody = kMaxBody) : source_(source), maxBody_(maxBody) {}
  Frame next();
  /// Whether more input is at hand: bytes read but not yet taken, or bytes
  /// the source has ready.
  bool inputWaiting() { return pos_ < len_ || source_.ready(); }

 private:
  bool fill();
  /// One line without its terminator (LF, or CRLF); false at the end of input.
  /// Characters past `cap` are read and dropped; `tooLong` tells.
  bool readLine(std::string& line, size_t cap, bool& tooLong);
  bool readBody(size_t length, std::string& body);
  bool skip(size_t length);

  ByteSource& source_;
  size_t maxBody_;
  std::string buffer_ = std::string(size_t{1} << 16, '\0');
  size_t pos_ = 0;
  size_t len_ = 0;
  bool resync_ = false;
  bool ended_ = false;
};

}  // namespace orvalin::lsp
