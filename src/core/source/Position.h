#pragma once
// Line and column of a place in a source text, and the two conversions
// between character offsets and positions. Offsets and columns count UTF-16
// code units of the text (which is held as UTF-8).
#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvalin::core {

/// A 1-based line and column; (0, 0) stands for no character at all.
struct Position {
  int32_t line = 0;
  int32_t col = 0;

  Position() = default;
  Position(int32_t l, int32_t c) : line(l), col(c) {}
  bool operator==(const Position&) const = default;

  /// "Position(12,5)".
  std::string toString() const;
};

std::ostream& operator<<(std::ostream& out, const Position& p);

/// JSON form {"line": L, "col": C} ("line" first where the JSON type keeps
/// member order). Decoding requires both members as integers within 32 bits
/// (further members are ignored) and throws a nlohmann::json exception
/// otherwise, so that the enclosing record fails to decode.
template <typename BasicJson> void to_json(BasicJson& j, const Position& p) {
  j = BasicJson::object();
  j["line"] = p.line;
  j["col"] = p.col;
}

template <typename BasicJson> void from_json(const BasicJson& j, Position& p) {
  using TypeError = typename BasicJson::type_error;
  if (!j.is_object()) throw TypeError::create(302, "position is not an object", &j);
  auto member = [&j](const char* name) -> int32_t {
    const auto& v = j.at(name);
    bool fits = v.is_number_integer() &&
                (v.is_number_unsigned()
                     ? v.template get<uint64_t>() <= 0x7fffffffu
                     : v.template get<int64_t>() >= INT32_MIN && v.template get<int64_t>() <= INT32_MAX);
    if (!fits)
      throw TypeError::create(302, std::string("position member \"") + name + "\" is not a 32-bit integer",
                              &j);
    return static_cast<int32_t>(v.template get<int64_t>());
  };
  p = Position(member("line"), member("col"));
}

}  // namespace orvalin::core

template <> struct std::hash<orvalin::core::Position> {
  size_t operator()(const orvalin::core::Position& p) const noexcept {
    return std::hash<int64_t>()((static_cast<int64_t>(p.line) << 32) ^ static_cast<uint32_t>(p.col));
  }
};

namespace orvalin::cutil {

/// The line and column of the character at UTF-16 offset `index`: line breaks
/// are "\r\n", "\n" or a lone "\r"; a break belongs to the line it ends (its
/// column is that line's length); an offset at or past the end gives the
/// position of the last character; an empty text or a negative offset (0, 0).
core::Position computePositionFromIndex(std::string_view text, int32_t index);

/// computePositionFromIndex over one text for many offsets: the walk goes on
/// from the last offset asked, so offsets asked in rising order cost one pass
/// over the text in all; a lower offset resumes from a mark left every 64 K
/// units, so a step back costs at most that much. The text must outlive the
/// cursor.
class PositionCursor {
 public:
  explicit PositionCursor(std::string_view text) : text_(text) {}
  core::Position at(int32_t index);

 private:
  // The walk's state after whole characters (a "\r\n" is one step).
  struct State {
    size_t byte = 0;
    int64_t units = 0;      // UTF-16 units consumed
    int32_t lines = 0;      // breaks consumed
    int32_t cur = 0;        // length of the line being read
    int32_t lastEnded = 0;  // length of the last line a break ended
    bool inLine = false;
  };
  static constexpr int64_t kMarkEvery = 1 << 16;
  void commit(const State& s);

  std::string_view text_;
  State state_;
  std::vector<State> marks_;  ///< marks_[k]: the first whole step at or past (k + 1) * kMarkEvery units
};

/// Where the place `p` of a text lies in the file the text was read from,
/// when reading dropped `lead` from the file's start: the lead's line breaks
/// ("\r\n", "\n" or a lone "\r") are lines before the text's first, and what
/// follows its last break stands before the first line's characters. The
/// lead holds characters up to U+0020 only, one UTF-16 unit each. (0, 0), no
/// character at all, stays.
core::Position positionAfterLead(std::string_view lead, core::Position p);

/// The UTF-16 offset just after the first `col` characters of line `line`
/// (lines split at "\n" only), clamped to the line's end; -1 when line or col
/// is below 1 or the text has fewer lines. Not the inverse of
/// computePositionFromIndex: for an ordinary character at i it gives i + 1.
int32_t computeIndexFromPosition(std::string_view text, int32_t line, int32_t col);

}  // namespace orvalin::cutil
