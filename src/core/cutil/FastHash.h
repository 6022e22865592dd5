#pragma once
// A hash for the short names the checker and the XML writer look up by the
// thousand: eight bytes per step, no library call. Good enough for hash
// tables; not for anything that must resist chosen collisions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvalin::cutil {

inline uint64_t fastHashMix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

inline size_t fastHash(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ (n * 0xc2b2ae3d27d4eb4fULL);
  auto step = [&h](uint64_t w) { h = fastHashMix(h ^ w) * 0x9e3779b97f4a7c15ULL; };
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      step(w);
    }
    if (i < n) {
      // The last eight bytes, overlapping what went before.
      uint64_t w;
      std::memcpy(&w, p + n - 8, 8);
      step(w);
    }
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    step((uint64_t(a) << 32) | b);
  } else if (n > 0) {
    const auto c0 = static_cast<unsigned char>(p[0]);
    const auto c1 = static_cast<unsigned char>(p[n / 2]);
    const auto c2 = static_cast<unsigned char>(p[n - 1]);
    step((uint64_t(c0) << 16) | (uint64_t(c1) << 8) | c2);
  }
  return static_cast<size_t>(fastHashMix(h));
}

/// `seed` with the hash `h` mixed in, for hashes of several fields.
inline size_t hashCombine(size_t seed, size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

/// Transparent hasher for string-keyed tables looked up by views.
struct FastStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return fastHash(s); }
};

}  // namespace orvalin::cutil
