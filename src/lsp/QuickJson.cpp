/*
 * Parses JSON text into an nlohmann-json value in one forward pass, handing only the less common
 * numbers to that library. quickParse() wraps the text in a Reader, whose value() looks at one
 * byte and calls the method for that kind of value; object() and array() call value() again for
 * their contents. All of them advance the same cursor, p_, and build each value in its final place
 * inside the result. The first false ends the whole parse, and the output may then hold a partly
 * built value.
 */
#include "lsp/QuickJson.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/cutil/Text.h"

namespace orvalin::lsp {

namespace {

using Json = nlohmann::json;

// Multiplying kOnes by a byte value repeats that value in all eight bytes of a word; kHighs picks
// out the top bit of each byte.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
/// Deeper than the endpoint ever lets through; past it the reader gives up.
constexpr int kMaxDepth = 300;

/// Whether a byte of `w` is a quote, a backslash, a control character or
/// not ASCII: the bytes a string's plain stretch ends at.
inline bool hasSpecial(uint64_t w) {
  // The XOR turns a matching byte into zero, and (x - kOnes) & ~x then sets its top bit.
  // Subtracting 0x20 does the same for control characters: 0x1F - 0x20 gives 0xFF, while a space
  // gives 0. A borrow can mark a neighbouring byte as well, but it starts only at a byte that is
  // special itself, so the yes or no is exact while the position is not.
  uint64_t quote = w ^ (kOnes * '"');
  uint64_t slash = w ^ (kOnes * '\\');
  uint64_t special = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | (w - kOnes * 0x20) | w;
  return (special & kHighs) != 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each parsing method expects p_ at the first byte of its construct and leaves it just past the
// last one on success. After a failure p_ may stand anywhere, so no caller tries an alternative.
class Reader {
 public:
  explicit Reader(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  bool document(Json& out) {
    skipBlanks();
    if (!value(out, 0)) return false;
    skipBlanks();
    // Anything but blanks after the value makes the whole text fail.
    return p_ == end_;
  }

 private:
  void skipBlanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
    p_ += word.size();
    return true;
  }

  // depth counts the containers around this value. Since each level is a recursive call, the limit
  // in object() and array() also bounds the stack: 300 nested brackets pass, the 301st fails.
  bool value(Json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = Json(std::move(s));
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        // Every other byte lands here, including a stray ']' or ','; number() refuses it because
        // it finds no digits.
        return number(out);
    }
  }

  bool object(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '{'
    out = Json::object();
    auto& members = *out.get_ptr<Json::object_t*>();
    skipBlanks();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    std::string key;
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      // string() appends to its argument, so the previous name has to go first.
      key.clear();
      if (!string(key)) return false;
      skipBlanks();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipBlanks();
      // A repeated name keeps its last value, as nlohmann-json does.
      if (!value(members[key], depth)) return false;
      skipBlanks();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      // The loop now demands a quote, so a trailing comma as in {"a":1,} fails.
      skipBlanks();
    }
  }

  bool array(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;  // '['
    out = Json::array();
    auto& items = *out.get_ptr<Json::array_t*>();
    skipBlanks();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      // The element is created as null and filled in place. The reference from back() stays good
      // because this vector does not grow until value() has returned.
      items.emplace_back();
      if (!value(items.back(), depth)) return false;
      skipBlanks();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skipBlanks();
    }
  }

  /// Plain integers of up to 18 digits are read here; every other number
  /// goes to nlohmann-json, whose choice of type and rounding it keeps.
  bool number(Json& out) {
    const unsigned char* start = p_;
    const unsigned char* q = p_;
    bool negative = q < end_ && *q == '-';
    if (negative) ++q;
    const unsigned char* digits = q;
    while (q < end_ && *q >= '0' && *q <= '9') ++q;
    size_t n = static_cast<size_t>(q - digits);
    if (n == 0) return false;
    // A leading zero is plain only when it stands alone: 0 is read here, while 007 goes to the
    // library, which rejects it.
    bool plain = n <= 18 && (n == 1 || *digits != '0') &&
                 (q == end_ || (*q != '.' && *q != 'e' && *q != 'E'));
    if (plain) {
      uint64_t v = 0;
      for (const unsigned char* d = digits; d < q; ++d) v = v * 10 + (*d - '0');
      p_ = q;
      // Eighteen digits stay below 2^63, so the cast and the negation cannot overflow. Negative
      // numbers are stored as signed and the others as unsigned, the types the library picks for
      // them too.
      if (negative) out = -static_cast<int64_t>(v);
      else out = v;
      return true;
    }
    // This gathers more than the grammar allows, such as 1.2.3, and leaves the verdict to the
    // parser. The final false argument makes it return a discarded value instead of throwing.
    while (q < end_ && ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' || *q == '+' || *q == '-'))
      ++q;
    out = Json::parse(start, q, nullptr, false);
    if (out.is_discarded() || !out.is_number()) return false;
    p_ = q;
    return true;
  }

  /// Four hex digits after "\u".
  bool hex4(uint32_t& cp) {
    if (end_ - p_ < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hexDigit(static_cast<char>(p_[i]));
      if (d < 0) return false;
      cp = cp * 16 + static_cast<uint32_t>(d);
    }
    p_ += 4;
    return true;
  }

  /// One well-formed UTF-8 sequence starting at a byte of 0x80 or above.
  bool utf8(std::string& out) {
    unsigned char c = *p_;
    size_t len;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms. The narrowed
    // second-byte ranges refuse overlong forms after 0xE0 and 0xF0, and code points above U+10FFFF
    // after 0xF4.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (static_cast<size_t>(end_ - p_) < len) return false;
    if (p_[1] < lo || p_[1] > hi) return false;
    for (size_t i = 2; i < len; ++i)
      if (p_[i] < 0x80 || p_[i] > 0xBF) return false;
    out.append(reinterpret_cast<const char*>(p_), len);
    p_ += len;
    return true;
  }

  bool string(std::string& out) {
    ++p_;  // '"'
    for (;;) {
      const unsigned char* run = p_;
      // Steps over plain text eight bytes at a time; memcpy allows any alignment. The byte loop
      // after it finds the exact stop and handles the last few bytes, and the run is then appended
      // in one piece.
      while (end_ - p_ >= 8) {
        uint64_t w;
        std::memcpy(&w, p_, 8);
        if (hasSpecial(w)) break;
        p_ += 8;
      }
      while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
      if (p_ == end_) return false;
      unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!utf8(out)) return false;
        continue;
      }
      // A backslash.
      if (end_ - p_ < 2) return false;
      char e = static_cast<char>(p_[1]);
      p_ += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          // A low surrogate is valid only as the second half of a pair, which the branch below
          // consumes.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          cutil::appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

bool quickParse(std::string_view text, nlohmann::json& out) {
  // A byte-order mark is nlohmann-json's to judge.
  if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) return false;
  return Reader(text).document(out);
}

}  // namespace orvalin::lsp
