#include "core/cutil/CodeUnitOrder.h"

#include <algorithm>
#include <cstdint>

#include "core/source/SourceText.h"

namespace orvalin::cutil {

namespace {

/// The UTF-16 code units of the character at `i` (one or two), advancing `i`.
int nextUnits(std::string_view s, size_t& i, uint16_t out[2]) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  const size_t len = core::utf8SeqLen(lead);
  if (len == 1 || i + len > s.size()) {
    out[0] = lead;
    ++i;
    return 1;
  }
  uint32_t cp = len == 2 ? (lead & 0x1Fu) : len == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {  // broken sequence: the lead byte alone
      out[0] = lead;
      ++i;
      return 1;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  i += len;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out[0] = static_cast<uint16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
  }
  out[0] = static_cast<uint16_t>(cp);
  return 1;
}

}  // namespace

bool codeUnitLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  uint16_t ua[2], ub[2];
  int na = 0, nb = 0, pa = 0, pb = 0;
  while (true) {
    if (pa == na) {
      if (i == a.size()) break;
      na = nextUnits(a, i, ua);
      pa = 0;
    }
    if (pb == nb) {
      if (j == b.size()) return false;
      nb = nextUnits(b, j, ub);
      pb = 0;
    }
    if (ua[pa] != ub[pb]) return ua[pa] < ub[pb];
    ++pa;
    ++pb;
  }
  // `a` is used up: it is less when `b` has units left.
  return pb < nb || j < b.size();
}

void sortByCodeUnits(std::vector<std::string>& texts) {
  std::stable_sort(texts.begin(), texts.end(),
                   [](const std::string& x, const std::string& y) { return codeUnitLess(x, y); });
}

}  // namespace orvalin::cutil
