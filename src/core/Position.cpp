#include "core/Position.h"

#include "core/SourceText.h"

namespace orvalin::core {

std::string Position::toString() const {
  return "Position(" + std::to_string(line) + "," + std::to_string(col) + ")";
}

std::ostream& operator<<(std::ostream& out, const Position& p) { return out << p.toString(); }

}  // namespace orvalin::core

namespace orvalin::cutil {

namespace {

/// Walks UTF-8 text one character at a time, giving its UTF-16 width.
struct CharWalker {
  std::string_view s;
  size_t p = 0;
  bool done() const { return p >= s.size(); }
  char peek() const { return s[p]; }
  /// Advances over one character; returns its UTF-16 width.
  int32_t next() {
    size_t len = core::utf8SeqLen(static_cast<unsigned char>(s[p]));
    if (p + len > s.size()) len = 1;
    p += len;
    return len == 4 ? 2 : 1;
  }
};

}  // namespace

core::Position computePositionFromIndex(std::string_view text, int32_t index) {
  if (index < 0) return {0, 0};
  // The prefix is the first index + 1 code units.
  int64_t budget = static_cast<int64_t>(index) + 1;
  int32_t lines = 0;
  int32_t cur = 0;        // length of the line being read
  int32_t lastEnded = 0;  // length of the last line a break ended
  bool inLine = false;
  CharWalker w{text};
  while (!w.done() && budget > 0) {
    char c = w.peek();
    if (c == '\r' || c == '\n') {
      w.next();
      --budget;
      if (c == '\r' && budget > 0 && !w.done() && w.peek() == '\n') {
        w.next();
        --budget;
      }
      ++lines;
      lastEnded = cur;
      cur = 0;
      inLine = false;
      continue;
    }
    int32_t width = w.next();
    // Half of a surrogate pair still counts as one unit of the prefix.
    int32_t taken = width <= budget ? width : static_cast<int32_t>(budget);
    cur += taken;
    budget -= taken;
    inLine = true;
  }
  if (inLine) return {lines + 1, cur};
  return {lines, lines == 0 ? 0 : lastEnded};
}

int32_t computeIndexFromPosition(std::string_view text, int32_t line, int32_t col) {
  if (line < 1 || col < 1) return -1;
  int32_t unitPos = 0;
  CharWalker w{text};
  for (int32_t l = 1; l < line; ++l) {
    while (!w.done() && w.peek() != '\n') unitPos += w.next();
    if (w.done()) return -1;
    unitPos += w.next();  // the "\n"
  }
  int32_t taken = 0;
  while (!w.done() && w.peek() != '\n' && taken < col) {
    int32_t width = w.next();
    taken += width;
    unitPos += width;
  }
  // A column between the halves of a surrogate pair counts one unit into it.
  if (taken > col) unitPos -= taken - col;
  return unitPos;
}

}  // namespace orvalin::cutil
