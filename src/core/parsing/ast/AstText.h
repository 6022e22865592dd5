#pragma once
// The texts a record derives from its tokens at construction (a name, a
// prefix, the word of an element) are views into the source or the tree's
// arena rather than strings of their own: a `Text` is a std::string_view that
// also reads as a std::string where code wants one (copies then).
#include <ostream>
#include <string>
#include <string_view>

namespace orvalin::ast {

class Text : public std::string_view {
 public:
  constexpr Text() noexcept = default;
  constexpr explicit Text(std::string_view v) noexcept : std::string_view(v) {}
  constexpr Text(const char* s) noexcept : std::string_view(s) {}  // NOLINT: literals read as texts

  /// An owned copy.
  std::string str() const { return std::string(data(), size()); }
  operator std::string() const { return str(); }  // NOLINT: reads as a string

  /// As std::string::substr: an owned piece.
  std::string substr(size_type pos = 0, size_type n = npos) const {
    return std::string(std::string_view::substr(pos, n));
  }
};

inline std::string operator+(const std::string& a, Text b) { return std::string(a).append(b); }
inline std::string operator+(std::string&& a, Text b) { return std::move(a.append(b)); }
inline std::string operator+(Text a, const std::string& b) { return a.str().append(b); }
inline std::string operator+(Text a, std::string&& b) { return std::move(b.insert(0, a)); }
inline std::string operator+(const char* a, Text b) { return std::string(a).append(b); }
inline std::string operator+(Text a, const char* b) { return a.str().append(b); }
inline std::string operator+(Text a, char b) { return a.str() + b; }
inline std::string operator+(char a, Text b) { return std::string(1, a).append(b); }
inline std::string operator+(Text a, Text b) { return a.str().append(b); }

inline std::ostream& operator<<(std::ostream& out, Text t) { return out << std::string_view(t); }

}  // namespace orvalin::ast
