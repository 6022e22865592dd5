#include "core/source/Position.h"

#include <algorithm>

#include "core/source/SourceText.h"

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

core::Position positionAfterLead(std::string_view lead, core::Position p) {
  if (lead.empty() || (p.line == 0 && p.col == 0)) return p;
  int32_t breaks = 0;
  size_t lastLineStart = 0;
  for (size_t i = 0; i < lead.size(); ++i) {
    if (lead[i] == '\r' && i + 1 < lead.size() && lead[i + 1] == '\n') continue;  // the "\n" ends the line
    if (lead[i] == '\n' || lead[i] == '\r') {
      ++breaks;
      lastLineStart = i + 1;
    }
  }
  const auto before = static_cast<int32_t>(lead.size() - lastLineStart);
  return {p.line + breaks, p.line == 1 ? p.col + before : p.col};
}

core::Position computePositionFromIndex(std::string_view text, int32_t index) {
  return PositionCursor(text).at(index);
}

void PositionCursor::commit(const State& s) {
  state_ = s;
  if (s.units >= static_cast<int64_t>(marks_.size() + 1) * kMarkEvery) marks_.push_back(s);
}

core::Position PositionCursor::at(int32_t index) {
  if (index < 0) return {0, 0};
  // The prefix is the first index + 1 code units.
  const int64_t want = static_cast<int64_t>(index) + 1;
  if (want < state_.units) {
    // Back to the last mark at or before the offset.
    size_t k = std::min(static_cast<size_t>(want / kMarkEvery), marks_.size());
    while (k > 0 && marks_[k - 1].units > want) --k;
    state_ = k == 0 ? State{} : marks_[k - 1];
  }
  State s = state_;
  CharWalker w{text_, s.byte};
  while (!w.done() && s.units < want) {
    const int64_t budget = want - s.units;
    const char c = w.peek();
    if (c == '\r' || c == '\n') {
      const bool pair = c == '\r' && w.p + 1 < text_.size() && text_[w.p + 1] == '\n';
      // A "\r\n" cut after its "\r" still ends the line; the cursor keeps
      // only whole steps, so such a cut is not remembered.
      const bool whole = !pair || budget >= 2;
      w.next();
      s.units += 1;
      if (pair && budget >= 2) {
        w.next();
        s.units += 1;
      }
      ++s.lines;
      s.lastEnded = s.cur;
      s.cur = 0;
      s.inLine = false;
      s.byte = w.p;
      if (whole) commit(s);
      continue;
    }
    const int32_t width = w.next();
    // Half of a surrogate pair still counts as one unit of the prefix.
    const int32_t taken = width <= budget ? width : static_cast<int32_t>(budget);
    s.cur += taken;
    s.units += taken;
    s.inLine = true;
    s.byte = w.p;
    if (taken == width) commit(s);
  }
  if (s.inLine) return {s.lines + 1, s.cur};
  return {s.lines, s.lines == 0 ? 0 : s.lastEnded};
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
