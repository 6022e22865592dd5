/*
 * Takes length-prefixed messages out of a byte source and puts the same frame around outgoing
 * bodies. FrameReader::next() gathers header lines through readLine(), then fetches the body with
 * readBody() or drops an oversized one with skip(). These share one buffer, whose bytes from pos_
 * to len_ are read but not yet taken, and the ended_ flag, which once set keeps the source from
 * being read again. After a header block that gives no usable length, resync_ makes the following
 * call search for the next length header before it parses anything.
 */
#include "lsp/Framing.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cutil/Text.h"

namespace orvalin::lsp {

ssize_t FdSource::read(char* into, size_t cap) {
  for (;;) {
    ssize_t n = ::read(fd_, into, cap);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The zero timeout keeps poll() from waiting. A hangup or error also counts as ready, since a read
// would then return at once.
bool FdSource::ready() {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    int n = ::poll(&p, 1, 0);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

ssize_t StringSource::read(char* into, size_t cap) {
  size_t n = std::min({cap, slice_, data_.size()});
  std::memcpy(into, data_.data(), n);
  data_.remove_prefix(n);
  return static_cast<ssize_t>(n);
}

std::string frame(std::string_view body) {
  std::string out = "Content-Length: ";
  out += std::to_string(body.size());
  out += "\r\n\r\n";
  out += body;
  return out;
}

namespace {

constexpr std::string_view kLengthName = "content-length";

/// Where a Content-Length header name starts in `line`, in any letter case.
size_t findLengthName(std::string_view line) {
  // Adding to i, rather than subtracting from line.size(), keeps the unsigned bound from wrapping
  // when the line is shorter than the name.
  for (size_t i = 0; i + kLengthName.size() <= line.size(); ++i)
    if (cutil::sameIgnoringCase(line.substr(i, kLengthName.size()), kLengthName)) return i;
  return std::string_view::npos;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// A Content-Length value: decimal digits only, at most 18 of them.
bool parseLength(std::string_view v, size_t& out) {
  v = trimBlanks(v);
  // Eighteen digits stay below 10^18, so the sum below cannot overflow a 64-bit size_t.
  if (v.empty() || v.size() > 18) return false;
  size_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  out = n;
  return true;
}

}  // namespace

// Overwrites the buffer from its start, so it may run only when pos_ == len_. A failed read leaves
// both as they are, and the buffer stays empty.
bool FrameReader::fill() {
  if (ended_) return false;
  ssize_t n = source_.read(buffer_.data(), buffer_.size());
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<size_t>(n);
  return true;
}

bool FrameReader::readLine(std::string& line, size_t cap, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    // Input that ends in mid-line still yields that last piece as a line; the call after it
    // returns false.
    if (pos_ == len_ && !fill()) return any;
    any = true;
    const char* start = buffer_.data() + pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
    size_t take = nl ? static_cast<size_t>(nl - start) : len_ - pos_;
    size_t room = line.size() < cap ? cap - line.size() : 0;
    if (take > room) tooLong = true;
    line.append(start, std::min(take, room));
    pos_ += take;
    if (nl) {
      ++pos_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}

bool FrameReader::readBody(size_t length, std::string& body) {
  body.resize(length);
  size_t have = std::min(length, len_ - pos_);
  std::memcpy(body.data(), buffer_.data() + pos_, have);
  pos_ += have;
  // The buffer is drained by now, so the rest goes straight into body. Asking for at most length -
  // have leaves the next message's bytes in the source.
  while (have < length) {
    if (ended_) return false;
    ssize_t n = source_.read(body.data() + have, length - have);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    have += static_cast<size_t>(n);
  }
  return true;
}

// Goes through the fixed buffer, so dropping a huge body needs no memory of its size.
bool FrameReader::skip(size_t length) {
  while (length > 0) {
    if (pos_ == len_ && !fill()) return false;
    size_t take = std::min(length, len_ - pos_);
    pos_ += take;
    length -= take;
  }
  return true;
}

FrameReader::Frame FrameReader::next() {
  Frame out;
  std::string line;
  bool tooLong = false;
  // After a broken block, drop input up to the next Content-Length header
  // name (the body of the broken frame may run into it on the same line).
  while (resync_) {
    if (!readLine(line, kMaxHeader, tooLong)) return out;
    size_t at = tooLong ? std::string::npos : findLengthName(line);
    if (at != std::string::npos) {
      // For example, {"a":1}Content-Length: 20 becomes Content-Length: 20, which then serves as
      // the first line of the new header block.
      line.erase(0, at);
      resync_ = false;
    }
  }
  bool haveLine = !line.empty();
  // Blank lines between messages are tolerated.
  while (!haveLine) {
    if (!readLine(line, kMaxHeader, tooLong)) return out;
    haveLine = !line.empty() || tooLong;
  }
  std::string problem;
  size_t length = 0;
  bool haveLength = false;
  size_t headerBytes = 0;
  for (;;) {
    // The sum runs over the whole block, with 2 for each line's CRLF, so many short lines can
    // exceed the limit too.
    headerBytes += line.size() + 2;
    // The first problem is the one reported; later lines are then only consumed, up to the blank
    // line.
    if (problem.empty()) {
      if (tooLong || headerBytes > kMaxHeader) {
        problem = "header block too long";
      } else {
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
          // The prefix test alone would also accept Content-Length-X, so the trimmed name must be
          // 14 characters long as well. "Content-Length : 5" passes.
          problem = "header line without ':'";
        } else if (cutil::sameIgnoringCase(std::string_view(line).substr(0, kLengthName.size()),
                                           kLengthName) &&
                   trimBlanks(std::string_view(line).substr(0, colon)).size() == kLengthName.size()) {
          size_t n = 0;
          if (!parseLength(std::string_view(line).substr(colon + 1), n))
            problem = "Content-Length is not a number";
          else if (haveLength && n != length) problem = "two different Content-Length headers";
          length = n;
          haveLength = true;
        }
      }
    }
    if (!readLine(line, kMaxHeader, tooLong)) {
      if (problem.empty()) return out;  // input ended inside a header block
      break;
    }
    if (line.empty() && !tooLong) break;
  }
  if (problem.empty() && !haveLength) problem = "no Content-Length header";
  if (!problem.empty()) {
    // Without a trustworthy length nobody knows where the body ends, so the next call has to
    // search for a header.
    resync_ = true;
    out.kind = Kind::Broken;
    out.problem = std::move(problem);
    return out;
  }
  if (length > maxBody_) {
    // Here the length itself was readable, so skipping exactly that many bytes lands on the next
    // frame and no search is needed.
    if (!skip(length)) return out;
    out.kind = Kind::Broken;
    out.problem = "message of " + std::to_string(length) + " bytes is too large";
    return out;
  }
  if (!readBody(length, out.body)) {
    out.body.clear();
    return out;
  }
  out.kind = Kind::Message;
  return out;
}

}  // namespace orvalin::lsp
