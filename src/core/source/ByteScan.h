#pragma once
// Scans and compares that read eight bytes at a time: one 64-bit word holds
// eight bytes, and one test on the word answers for all of them. For the
// loops that run over whole sources, documents and messages, and for the
// short names and keywords compared by the million.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvalin::cutil {

inline constexpr uint64_t kByteOnes = 0x0101010101010101ULL;   ///< 0x01 in every byte
inline constexpr uint64_t kByteHighs = 0x8080808080808080ULL;  ///< the high bit of every byte

/// The eight bytes at `p`, at any alignment.
inline uint64_t loadWord(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

/// Whether some byte of `w` is below `n`; `n` at most 0x80. The test is exact
/// for the word as a whole (not for which byte it is).
inline bool hasByteBelow(uint64_t w, unsigned char n) { return ((w - kByteOnes * n) & ~w & kByteHighs) != 0; }
/// Whether some byte of `w` is `c`.
inline bool hasByte(uint64_t w, unsigned char c) { return hasByteBelow(w ^ (kByteOnes * c), 1); }
/// Whether some byte of `w` is at or above 0x80.
inline bool hasHighByte(uint64_t w) { return (w & kByteHighs) != 0; }

/// The first `c` in `s` at or after `from`, or npos. Short texts (nearly all
/// of them) are scanned here, without a library call; long ones by the library.
inline size_t findChar(std::string_view s, char c, size_t from = 0) {
  const size_t n = s.size();
  size_t i = from;
  if (i >= n) return std::string_view::npos;
  if (n - i >= 64) return s.find(c, i);
  for (; i + 8 <= n; i += 8)
    if (hasByte(loadWord(s.data() + i), static_cast<unsigned char>(c))) break;
  for (; i < n; ++i)
    if (s[i] == c) return i;
  return std::string_view::npos;
}

/// Length of the run of bytes below 0x80 that starts `text`.
inline size_t asciiPrefixLength(std::string_view text) {
  // Sources are nearly all ASCII and megabytes long: 32 bytes a step, then
  // eight bytes a step up to the first high byte.
  const char* const p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    if (hasHighByte(loadWord(p + i) | loadWord(p + i + 8) | loadWord(p + i + 16) | loadWord(p + i + 24)))
      break;
  for (; i + 8 <= n; i += 8)
    if (hasHighByte(loadWord(p + i))) break;
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

namespace detail {
template <class W> bool sameWord(const char* a, const char* b) {
  W x;
  W y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}
}  // namespace detail

/// Whether the `n` bytes at `a` and `b` are equal, compared in a few wide
/// loads (the last ones overlapping) rather than byte by byte.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t k = 0; k + 8 < n; k += 8)
      if (!detail::sameWord<uint64_t>(a + k, b + k)) return false;
    return detail::sameWord<uint64_t>(a + n - 8, b + n - 8);
  }
  if (n >= 4) return detail::sameWord<uint32_t>(a, b) && detail::sameWord<uint32_t>(a + n - 4, b + n - 4);
  if (n >= 2) return detail::sameWord<uint16_t>(a, b) && detail::sameWord<uint16_t>(a + n - 2, b + n - 2);
  return n == 0 || *a == *b;
}

/// `a == b` by sameBytes: for the short names compared by the thousand.
inline bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

}  // namespace orvalin::cutil
