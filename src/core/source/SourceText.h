#pragma once
// The one place where byte offsets of UTF-8 text meet the UTF-16 offsets that
// every position, range, column and length of the system counts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/source/ByteScan.h"

namespace orvalin::core {

/// Number of UTF-16 code units of a UTF-8 text. A byte that does not start a
/// valid sequence counts as one unit, so any byte string has a defined length.
int32_t utf16Length(std::string_view utf8);

/// True when every byte is below 0x80.
inline bool isAscii(std::string_view text) { return cutil::asciiPrefixLength(text) == text.size(); }

/// Owns a UTF-8 text and converts between byte offsets and UTF-16 offsets.
/// ASCII-only text takes an identity fast path; other text keeps one
/// checkpoint every 64 bytes, so a conversion scans at most 64 bytes.
class SourceText {
 public:
  SourceText() : SourceText(std::string()) {}
  explicit SourceText(std::string text);

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  size_t byteSize() const { return text_.size(); }
  /// Length in UTF-16 code units.
  int32_t size16() const { return size16_; }
  bool ascii() const { return ascii_; }

  /// UTF-16 offset of a byte offset (clamped to the text). A byte offset inside
  /// a multi-byte character maps to the offset of that character.
  int32_t toUtf16(size_t byteOffset) const;
  /// Byte offset of a UTF-16 offset (clamped to [0, size16]). An offset between
  /// the two halves of a surrogate pair maps to the start of the character.
  size_t toByte(int32_t utf16Offset) const;

  /// The text of the UTF-16 range [begin, end), clamped to the text.
  std::string substr16(int32_t begin, int32_t end) const;

 private:
  static constexpr size_t kStep = 64;
  size_t charStart(size_t p) const;
  std::string text_;
  int32_t size16_ = 0;
  bool ascii_ = true;
  // checkpoints_[k]: UTF-16 offset of the character holding byte k*kStep.
  std::vector<int32_t> checkpoints_;
};

/// Byte length of the UTF-8 sequence led by `lead` (1 for an invalid lead).
inline size_t utf8SeqLen(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace orvalin::core
