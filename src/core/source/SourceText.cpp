#include "core/source/SourceText.h"

#include <algorithm>
#include <cstring>

namespace orvalin::core {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at p (1 when malformed, so each stray
// byte stands for one unit of its own).
size_t seqLenAt(std::string_view s, size_t p) {
  size_t n = utf8SeqLen(static_cast<unsigned char>(s[p]));
  if (n == 1 || p + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if (!isContinuation(static_cast<unsigned char>(s[p + k]))) return 1;
  return n;
}

int32_t unitsOf(size_t seqLen) { return seqLen == 4 ? 2 : 1; }

}  // namespace

size_t asciiPrefixLength(std::string_view text) {
  // Sources are nearly all ASCII and megabytes long: 32 bytes a step, then
  // eight bytes a step up to the first high byte.
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  size_t p = 0;
  for (uint64_t w[4]; p + sizeof w <= text.size(); p += sizeof w) {
    std::memcpy(w, text.data() + p, sizeof w);
    if (((w[0] | w[1] | w[2] | w[3]) & kHigh) != 0) break;
  }
  for (uint64_t w; p + 8 <= text.size(); p += 8) {
    std::memcpy(&w, text.data() + p, 8);
    if ((w & kHigh) != 0) break;
  }
  while (p < text.size() && static_cast<unsigned char>(text[p]) < 0x80) ++p;
  return p;
}

int32_t utf16Length(std::string_view utf8) {
  // Most text is ASCII: one unit a byte.
  size_t ascii = asciiPrefixLength(utf8);
  if (ascii == utf8.size()) return static_cast<int32_t>(ascii);
  auto n = static_cast<int32_t>(ascii);
  for (size_t p = ascii; p < utf8.size();) {
    size_t len = seqLenAt(utf8, p);
    n += unitsOf(len);
    p += len;
  }
  return n;
}

SourceText::SourceText(std::string text) : text_(std::move(text)) {
  ascii_ = isAscii(text_);
  if (ascii_) {
    size16_ = static_cast<int32_t>(text_.size());
    return;
  }
  checkpoints_.assign(text_.size() / kStep + 1, 0);
  int32_t u = 0;
  size_t next = 0;  // next checkpoint byte position
  size_t k = 0;
  for (size_t p = 0; p < text_.size();) {
    // A run of ASCII counts one unit a byte; only the rest is decoded.
    if (size_t run = asciiPrefixLength(std::string_view(text_).substr(p)); run > 0) {
      for (; k < checkpoints_.size() && next < p + run; ++k, next += kStep)
        checkpoints_[k] = u + static_cast<int32_t>(next - p);
      u += static_cast<int32_t>(run);
      p += run;
      continue;
    }
    size_t len = seqLenAt(text_, p);
    while (k < checkpoints_.size() && next < p + len) {
      checkpoints_[k++] = u;
      next += kStep;
    }
    u += unitsOf(len);
    p += len;
  }
  while (k < checkpoints_.size()) checkpoints_[k++] = u;
  size16_ = u;
}

size_t SourceText::charStart(size_t p) const {
  size_t q = p;
  while (q > 0 && p - q < 3 && isContinuation(static_cast<unsigned char>(text_[q]))) --q;
  return (q < p && seqLenAt(text_, q) > p - q) ? q : p;
}

int32_t SourceText::toUtf16(size_t byteOffset) const {
  if (byteOffset >= text_.size()) return size16_;
  if (ascii_) return static_cast<int32_t>(byteOffset);
  size_t k = byteOffset / kStep;
  size_t p = charStart(k * kStep);
  int32_t u = checkpoints_[k];
  while (p < byteOffset) {
    size_t len = seqLenAt(text_, p);
    if (p + len > byteOffset) break;
    u += unitsOf(len);
    p += len;
  }
  return u;
}

size_t SourceText::toByte(int32_t utf16Offset) const {
  if (utf16Offset <= 0) return 0;
  if (utf16Offset >= size16_) return text_.size();
  if (ascii_) return static_cast<size_t>(utf16Offset);
  // Last checkpoint at or before the offset.
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), utf16Offset);
  size_t k = static_cast<size_t>(it - checkpoints_.begin());
  k = k == 0 ? 0 : k - 1;
  size_t p = charStart(k * kStep);
  int32_t u = checkpoints_[k];
  while (p < text_.size()) {
    size_t len = seqLenAt(text_, p);
    if (u + unitsOf(len) > utf16Offset) break;
    u += unitsOf(len);
    p += len;
  }
  return p;
}

std::string SourceText::substr16(int32_t begin, int32_t end) const {
  if (end < begin) end = begin;
  size_t b = toByte(begin);
  size_t e = toByte(end);
  return text_.substr(b, e - b);
}

}  // namespace orvalin::core
