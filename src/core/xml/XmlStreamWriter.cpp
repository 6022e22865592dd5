// The one-pass writer. Each method writes one element (or a part of one) at
// the current depth; `indented` indents (and trims) a body.
#include "core/xml/XmlStreamWriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "core/cutil/Text.h"
#include "core/source/SourceText.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

namespace {

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// White space no line of the document ends with.
bool lineBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The first `c` in `s` from `i`; eight bytes at a time, without a library
// call for the short texts that are nearly all of them.
size_t findChar(std::string_view s, char c, size_t i = 0) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const size_t n = s.size();
  if (n - i >= 64) return s.find(c, i);
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    w ^= static_cast<unsigned char>(c) * kOnes;  // a `c` becomes a zero byte
    if (((w - kOnes) & ~w & kHigh) != 0) break;
  }
  for (; i < n; ++i)
    if (s[i] == c) return i;
  return std::string_view::npos;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upperFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The macro index once everything below `n` is written, from `index`:
// each macro leaves the index of its last iteration, or of the macros in
// that iteration.
int32_t indexAfter(const ast::Node& n, int32_t index) {
  n.forEachChild([&](const ast::Node& c) {
    if (auto m = ast::as<ast::AggregateMacro>(&c)) {
      const int32_t lower = ast::parseInt32(m->lowerBound.lexeme()).value_or(0);
      const int32_t upper = ast::parseInt32(m->upperBound.lexeme()).value_or(lower);
      if (lower <= upper) index = indexAfter(*m->aggregate, upper);
    } else {
      index = indexAfter(c, index);
    }
  });
  return index;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The text being written, in a string whose length runs ahead of the text
// (the part past the end of the text is scratch): the many short pieces of a
// document cost a bounds check and a copy each, not a call into the string
// library. The write position is a pointer, so that a piece costs no more
// than the two loads of it and of the end of the room. The scratch part is
// made a megabyte at a time, out of the room reserved.
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  size_t size() const { return static_cast<size_t>(end_ - s_.data()); }
  bool empty() const { return end_ == s_.data(); }
  char back() const { return end_[-1]; }
  void pop_back() { --end_; }
  char operator[](size_t i) const { return s_[i]; }
  std::string_view view() const { return std::string_view(s_.data(), size()); }
  /// Shortens the text to `n` characters (never longer).
  void shrink(size_t n) { end_ = s_.data() + n; }
  void reserve(size_t n) {
    const size_t n0 = size();
    s_.reserve(n);
    reset(n0);
  }
  // Inlined: most pieces are literals, whose length the compiler then knows.
  [[gnu::always_inline]] void append(const char* p, size_t n) {
    if (n > static_cast<size_t>(room_ - end_)) grow(n);
    end_ = copy(end_, p, n);
  }
  [[gnu::always_inline]] void append(std::string_view v) { append(v.data(), v.size()); }
  /// Pieces one after the other, the room checked once for all.
  template <class... More> [[gnu::always_inline]] void append(std::string_view first, const More&... more) {
    appendViews(first, std::string_view(more)...);
  }
  template <class... Views> [[gnu::always_inline]] void appendViews(std::string_view first, Views... more) {
    const size_t n = (first.size() + ... + more.size());
    if (n > static_cast<size_t>(room_ - end_)) grow(n);
    end_ = copyAll(end_, first, more...);
  }
  /// A line feed, `indent` blanks, and pieces one after the other.
  template <class... More>
  [[gnu::always_inline]] void appendLine(size_t indent, std::string_view first, More... more) {
    const size_t n = (first.size() + ... + more.size());
    if (indent <= kRun && 1 + kRun + n <= static_cast<size_t>(room_ - end_)) [[likely]] {
      *end_ = '\n';
      // The whole run of blanks is copied, as in appendBlanks.
      std::memcpy(end_ + 1, kBlanks, kRun);
      end_ = copyAll(end_ + 1 + indent, first, more...);
      return;
    }
    push('\n');
    appendBlanks(indent);
    append(first, more...);
  }
  [[gnu::always_inline]] void push(char c) {
    if (end_ == room_) grow(1);
    *end_++ = c;
  }
  /// `n` blanks.
  [[gnu::always_inline]] void appendBlanks(size_t n) {
    // Up to a run of them: the whole run is copied (into the scratch part
    // past `n`), as one move.
    if (n <= kRun && static_cast<size_t>(room_ - end_) >= kRun) [[likely]] {
      std::memcpy(end_, kBlanks, kRun);
      end_ += n;
      return;
    }
    appendManyBlanks(n);
  }
  void assign(std::string_view v) {
    end_ = s_.data();
    append(v);
  }
  /// Hands the first `n` characters to `sink` in the string that holds
  /// them; the rest stays, in the string the sink gives back (a 1 MB piece
  /// is not copied, and the room given back was written before).
  void handFront(size_t n, XmlSink& sink) {
    const std::string rest(view().substr(n));
    sink.handOver(s_, n);
    reset(0);
    append(rest);
  }
  /// Replaces the first `n` characters by `v`.
  void replaceFront(size_t n, std::string_view v) {
    s_.resize(size());
    s_.replace(0, n, v);
    reset(s_.size());
  }
  /// The text; the buffer is left empty.
  std::string take() {
    s_.resize(size());
    std::string out = std::move(s_);
    s_.clear();
    reset(0);
    return out;
  }
  void swap(Buffer& o) noexcept {
    // A short string's characters move with it: positions are taken anew.
    const size_t n = size(), on = o.size();
    s_.swap(o.s_);
    reset(on);
    o.reset(n);
  }

 private:
  /// The text is the first `n` characters of the string.
  void reset(size_t n) {
    end_ = s_.data() + n;
    room_ = s_.data() + s_.size();
  }

  static constexpr char kBlanks[33] = "                                ";
  static constexpr size_t kRun = sizeof(kBlanks) - 1;

  [[gnu::noinline]] void appendManyBlanks(size_t n) {
    for (; n > kRun; n -= kRun) append(kBlanks, kRun);
    append(kBlanks, n);
  }

  /// `n` characters from `p` to `d`; where they end.
  [[gnu::always_inline]] static char* copy(char* d, const char* p, size_t n) {
    // Most pieces are a few bytes: copied by two fixed-size moves that may
    // overlap, without a library call.
    if (n >= 8 && n <= 16) {
      std::memcpy(d, p, 8);
      std::memcpy(d + n - 8, p + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(d, p, 4);
      std::memcpy(d + n - 4, p + n - 4, 4);
    } else if (n < 4) {
      // One to three bytes: the first, the middle and the last cover them.
      if (n != 0) {
        d[0] = p[0];
        d[n / 2] = p[n / 2];
        d[n - 1] = p[n - 1];
      }
    } else {
      std::memcpy(d, p, n);
    }
    return d + n;
  }

  /// The pieces one after the other from `d`; where they end.
  template <class... Views>
  [[gnu::always_inline]] static char* copyAll(char* d, std::string_view first, Views... more) {
    d = copy(d, first.data(), first.size());
    ((d = copy(d, more.data(), more.size())), ...);
    return d;
  }

  [[gnu::noinline]] void grow(size_t more) {
    constexpr size_t kStep = size_t(1) << 20;
    const size_t n = size(), need = n + more;
    size_t target = std::max(need, s_.size() + std::min(kStep, std::max<size_t>(s_.size(), 256)));
    if (need <= s_.capacity()) target = std::min(target, s_.capacity());
    s_.resize(target);
    reset(n);
  }

  std::string s_;
  /// The end of the text, and of the room (the size of the string).
  char* end_ = s_.data();
  char* room_ = s_.data();
};

// What one scan of a free text finds, per byte: a margin mark, a character
// to escape, the quote, a byte outside printable ASCII.
enum TextMark : unsigned { kBar = 1, kEscape = 2, kQuote = 4, kUnusual = 8 };

constexpr std::array<uint8_t, 256> kTextClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c < 0x20 || c >= 0x80) ? uint8_t(kUnusual) : uint8_t(0);
  t['|'] = kBar;
  t['<'] = t['>'] = t['&'] = kEscape;
  t['"'] = kQuote;
  return t;
}();

/// The marks of the bytes of `text`.
unsigned scanText(std::string_view text) {
  unsigned acc = 0;
  for (const char ch : text) acc |= kTextClass[static_cast<unsigned char>(ch)];
  return acc;
}

class Stream {
  struct UnitElement {
    bool made = false;
    std::string unit, element;
  };

 public:
  Stream(Orvalin2Xml& gen, XmlSink* sink, size_t flushBytes)
      : gen_(gen), top_(gen.top()), sink_(sink), flushBytes_(std::max<size_t>(flushBytes, 1)) {}

  /// The document, or what is left of it to write when it went to a sink;
  /// nullopt when the text in the sink declares other prefixes than the
  /// body wrote, and must be written again.
  std::optional<std::string> run() {
    const ast::MissionElem& root = *top_.missionElem;
    const ast::Terminal* kw;
    std::string_view tag;
    std::optional<std::string_view> id;
    if (auto m = ast::as<ast::MissionType>(&root)) {
      kw = &m->kw, tag = "Mission", id = m->gid.lexeme();
    } else if (auto a = ast::as<ast::AggregateType>(&root)) {
      kw = &a->kw, tag = "Aggregate";
      if (a->gid) id = a->gid->lexeme();
    } else {
      throw GenerationError("Internal error", "This should not happen: a root of an unknown kind");
    }
    // Room for what such missions usually become; pages never written cost
    // no memory, while growing by doubling would copy the text again.
    buf_.reserve(sink_ ? flushBytes_ + 4096 : 6 * static_cast<size_t>(std::max(root.indexLim(), 0)) + 4096);
    // The header declares the prefixes the body writes, so it is known only
    // at the end. It is written first with those the tree names, and
    // replaced in the rare case that the body wrote another.
    const std::string guessed = gen_.header(*kw, tag, id, gen_.usedPrefixes(false));
    buf_.assign(guessed);
    if (!Orvalin2Xml::xmlCarries(guessed)) suspect_ = 0;
    floor_ = buf_.size();
    // The margin passes over the whole document and, for a mission, over
    // its body before it is indented.
    margins_.push_back(0);
    if (tag == "Mission") margins_.push_back(4);
    put("\n    ");
    indented(true, [&] {
      if (auto m = ast::as<ast::MissionType>(&root)) missionBody(*m);
      else aggregateBody(*ast::as<ast::AggregateType>(&root));
    });
    put(tag == "Mission" ? "\n</Mission>" : "\n</Aggregate>");
    const std::string head = gen_.header(*kw, tag, id, gen_.usedPrefixes());
    if (head != guessed) {
      // What went to the sink can no longer be replaced.
      if (flushed_ > 0) return std::nullopt;
      buf_.replaceFront(guessed.size(), head);
      if (!Orvalin2Xml::xmlCarries(head)) suspect_ = 0;
    }
    checkCarried(buf_.size());
    if (forbidden_) throw *forbidden_;
    if (flushed_ > 0) {
      buf_.handFront(buf_.size(), *sink_);
      return std::string();
    }
    return buf_.take();
  }

 private:
  // ---- output -------------------------------------------------------------
  //
  // The blanks that indent a line are not written with its line feed: they
  // are pending until text follows on that line, and dropped when the line
  // ends blank (no line ends with blanks). Blank lines between
  // elements then cost one byte, and a line end rarely has blanks to trim.

  /// Text at the current depth: a line feed is followed by the depth's
  /// blanks; blanks are dropped while a trimmed body has written nothing.
  void put(std::string_view s) {
    if (skipBlanks_) {
      size_t b = 0;
      while (b < s.size() && blank(s[b])) ++b;
      if (b == s.size()) return;
      s.remove_prefix(b);
      skipBlanks_ = false;
    }
    size_t i = 0;
    while (true) {
      const size_t nl = findChar(s, '\n', i);
      if (nl == std::string_view::npos) {
        text(s.data() + i, s.size() - i);
        return;
      }
      text(s.data() + i, nl - i);
      lineFeed();
      i = nl + 1;
    }
  }

  /// A literal, the same as put of its text: split at its line feeds where
  /// the compiler sees them (the loop is unrolled over the literal's
  /// characters), so that no literal is searched when written.
  template <size_t N> [[gnu::always_inline]] void put(const char (&s)[N]) {
    // Its pieces: the text before its first line feed, then each line feed
    // with the text after it.
    size_t start = 0;
    bool newLine = false;
#pragma GCC unroll 32
    for (size_t i = 0; i < N; ++i) {
      if (i + 1 < N && s[i] != '\n') continue;
      literalPiece(newLine, s + start, i - start);
      newLine = true;
      start = i + 1;
    }
  }

  /// A piece of a literal without line feeds, after one when `newLine`. One
  /// of blanks only (the indent of a body) joins the pending blanks of its
  /// line.
  [[gnu::always_inline]] void literalPiece(bool newLine, const char* p, size_t n) {
    bool blanks = true;
#pragma GCC unroll 32
    for (size_t i = 0; i < n; ++i) blanks = blanks && p[i] == ' ';
    if (!blanks) return newLine ? lineThen(std::string_view(p, n)) : lit(std::string_view(p, n));
    if (newLine) nl();
    if (!skipBlanks_) pending_ += n;
  }

  /// A line feed, then pieces of text without line feeds, the first not
  /// blank: nl() and lits() in one, with one check of the room.
  template <class... More> [[gnu::always_inline]] void lineThen(std::string_view first, More... more) {
    // While skipping, the line feed goes with the blanks.
    if (skipBlanks_) [[unlikely]]
      return lits(first, more...);
    if (!buf_.empty() && lineBlank(buf_.back())) [[unlikely]]
      trimLineEnd();
    pending_ = 0;
    buf_.appendLine(indent_, first, std::string_view(more)...);
  }

  /// A line feed at the current depth: put("\n").
  void nl() {
    if (!skipBlanks_) lineFeed();
  }

  /// Where the text written so far ends, counting what went to the sink and
  /// the pending blanks.
  size_t pos() const { return flushed_ + buf_.size() + pending_; }

  /// Removes blanks (as `isBlank` says, a blank always among them) from the
  /// end, down to `limit`.
  template <class P> void trimBack(size_t limit, P isBlank) {
    const size_t written = flushed_ + buf_.size();
    if (limit >= written) {
      pending_ = std::min(pending_, limit - written);
      return;
    }
    pending_ = 0;
    size_t e = buf_.size();
    while (flushed_ + e > limit && e > 0 && isBlank(buf_[e - 1])) --e;
    buf_.shrink(e);
  }

  /// A line feed, the current line without its trailing blanks first.
  /// Inlined: a document is mostly short lines.
  [[gnu::always_inline]] void lineFeed() {
    if (!buf_.empty() && lineBlank(buf_.back())) [[unlikely]]
      trimLineEnd();
    buf_.push('\n');
    pending_ = indent_;
  }

  /// Between statements: the text goes to the sink once enough is ready.
  void mayFlush() {
    if (buf_.size() >= flushAt_) [[unlikely]]
      flush();
  }

  [[gnu::noinline]] void trimLineEnd() {
    pending_ = 0;
    trimBack(floor_, lineBlank);
  }

  /// Hands the text to the sink up to its last mark above blank: blanks at
  /// the end may still be trimmed.
  [[gnu::noinline]] void flush() {
    size_t e = buf_.size();
    while (e > 0 && blank(buf_[e - 1])) --e;
    if (e == 0) return;
    checkCarried(e);
    buf_.handFront(e, *sink_);
    flushed_ += e;
  }

  /// Writes the pending blanks.
  [[gnu::always_inline]] void writePending() {
    buf_.appendBlanks(pending_);
    pending_ = 0;
  }

  /// Text without line feeds, after the pending blanks.
  [[gnu::always_inline]] void text(const char* p, size_t n) {
    if (pending_ != 0) writePending();
    buf_.append(p, n);
  }
  [[gnu::always_inline]] void text(std::string_view s) { text(s.data(), s.size()); }

  /// Text without line feeds.
  [[gnu::always_inline]] void lit(std::string_view s) {
    if (skipBlanks_) [[unlikely]] {
      if (!s.empty() && !blank(s[0])) skipBlanks_ = false;
      else if (s = firstText(s); s.empty()) return;
    }
    text(s.data(), s.size());
  }

  /// lit of each piece in turn, with one check of the state for all.
  template <class... More> [[gnu::always_inline]] void lits(std::string_view first, More... more) {
    if (skipBlanks_) [[unlikely]] {
      lit(first);
      (lit(more), ...);
      return;
    }
    if (pending_ != 0) writePending();
    buf_.append(first, std::string_view(more)...);
  }

  /// Text without line feeds while a trimmed body has written nothing: what
  /// is left of it after its blanks, which ends the skipping unless empty.
  [[gnu::noinline]] std::string_view firstText(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && blank(s[b])) ++b;
    if (b < s.size()) skipBlanks_ = false;
    return s.substr(b);
  }

  /// `body` one level deeper; trimmed: without blanks at either end.
  template <class F> void indented(bool trim, F&& body) {
    indent_ += 4;
    const size_t start = pos();
    const bool outerSkips = skipBlanks_;
    if (trim) skipBlanks_ = true;
    body();
    if (trim) {
      trimBack(std::max(start, floor_), blank);
      // Still nothing written: blanks after it belong to the body around.
      skipBlanks_ = skipBlanks_ && outerSkips;
    }
    indent_ -= 4;
  }

  /// put("\n    ") and indented(true, body) right after a start tag: the
  /// body on the lines below it, one level deeper. The tag ends its line, so
  /// there are no blanks to trim before the line feed.
  template <class F> void bodyBelow(F&& body) {
    if (skipBlanks_) [[unlikely]] {
      put("\n    ");
      return indented(true, body);
    }
    indent_ += 4;
    buf_.push('\n');
    pending_ = indent_;
    const size_t start = pos();
    skipBlanks_ = true;
    body();
    trimBack(std::max(start, floor_), blank);
    skipBlanks_ = false;
    indent_ -= 4;
  }

  /// Looks for a character XML cannot carry in the text before `end` (in
  /// the buffer), which is final, from the first text that may hold one.
  void checkCarried(size_t end) {
    if (suspect_ == kNever || forbidden_) return;
    const size_t from = suspect_ > flushed_ ? suspect_ - flushed_ : 0;
    if (from < end) forbidden_ = Orvalin2Xml::forbiddenIn(buf_.view().substr(from, end - from));
    suspect_ = flushed_ + end;
  }

  /// Text about to be written, with the marks of its bytes: one that holds
  /// a character XML cannot carry (which may yet be cut or trimmed away)
  /// makes the final text be looked through from here.
  void suspect(std::string_view text, unsigned marks) {
    if ((marks & kUnusual) && suspect_ == kNever && !Orvalin2Xml::xmlCarries(text))
      suspect_ = flushed_ + buf_.size();
  }

  /// Free text of the source that holds a margin mark: each of its lines
  /// (after a line feed or carriage return in it) whose first mark above
  /// the blank is "|" loses everything up to it, once for each margin pass
  /// around, and is then indented as the first element whose pass did not
  /// cut it would indent it. A line whose start is still open when the text
  /// ends is decided by the free text that follows, if any comes next.
  [[gnu::noinline]] void freeText(std::string_view s) {
    if (skipBlanks_) {
      const std::string_view rest = firstText(s);
      if (rest.empty()) return;
      s = rest;
    }
    if (line_.open && line_.end == pos()) {
      buf_.shrink(line_.start - flushed_);
      pending_ = 0;
    } else {
      line_.open = false;
    }
    size_t i = 0;
    while (i < s.size()) {
      if (line_.open) {
        const char c = s[i];
        if (c == '|' && line_.cuts < margins_.size()) {
          ++line_.cuts;
          line_.held.clear();
          ++i;
          continue;
        }
        if (blank(c) && c != '\n' && c != '\r') {
          line_.held += c;
          ++i;
          continue;
        }
        openLine();
        line_.open = false;
      }
      size_t e = i;
      while (e < s.size() && s[e] != '\n' && s[e] != '\r') ++e;
      text(s.data() + i, e - i);
      if (e == s.size()) break;
      if (s[e] == '\n') lineFeed();
      else text("\r", 1);
      line_.open = true;
      line_.afterLineFeed = s[e] == '\n';
      line_.cuts = 0;
      line_.held.clear();
      i = e + 1;
    }
    if (line_.open) {
      line_.start = flushed_ + buf_.size();
      openLine();
      line_.end = pos();
    }
  }

  /// The start of the open line as decided: the blanks of its depth (none
  /// after a carriage return) and what its last cut left of blanks.
  void openLine() {
    if (line_.afterLineFeed) pending_ = line_.cuts == 0 ? indent_ : margins_[margins_.size() - line_.cuts];
    else pending_ = 0;
    if (!line_.held.empty()) text(line_.held);
  }

  /// An element whose text gets a margin pass, its lines written after
  /// the pass indented by `indent` blanks (`indent_`, unless it is the body
  /// of the element).
  struct MarginPass {
    explicit MarginPass(Stream& s) : s_(s) { s.margins_.push_back(s.indent_); }
    ~MarginPass() { s_.margins_.pop_back(); }
    MarginPass(const MarginPass&) = delete;
    MarginPass& operator=(const MarginPass&) = delete;
    Stream& s_;
  };

  [[gnu::always_inline]] void escaped(std::string_view text, bool attr) { escaped("", text, "", attr); }

  /// lit(before), escaped(text, attr), lit(after). Inlined: nearly always
  /// there is nothing to escape, and no character to check, in the short
  /// texts written by the thousand.
  [[gnu::always_inline]] void escaped(std::string_view before, std::string_view text, std::string_view after,
                                      bool attr) {
    // The search for margin marks, unusual bytes and characters to escape
    // in one scan.
    const unsigned marks = scanText(text);
    if ((marks & ~(attr ? 0u : unsigned(kQuote))) == 0) [[likely]]
      return lits(before, text, after);
    lit(before);
    escapedMarked(text, attr, marks);
    lit(after);
  }

  [[gnu::noinline]] void escapedMarked(std::string_view text, bool attr, unsigned marks) {
    suspect(text, marks);
    std::string escapedText;
    // Line breaks and tabs are among the unusual bytes.
    if ((marks & (kEscape | kUnusual)) || (attr && (marks & kQuote))) {
      escapedText = attr ? Orvalin2Xml::escapeAttr(text) : Orvalin2Xml::escapeValue(text);
      text = escapedText;
    }
    if (marks & kBar) return freeText(text);
    put(text);
  }

  void quotedAttr(const ast::Terminal& token) { quotedString("\"", token, "\"", true); }

  /// lit(before), the value of the quoted string `token` escaped, lit(after).
  void quotedString(std::string_view before, const ast::Terminal& token, std::string_view after, bool attr) {
    const std::string value = cutil::unquote(token.lexeme());
    if (scanText(value) & kUnusual) [[unlikely]]
      refuseUncarried(value, token);
    escaped(before, value, after, attr);
  }

  /// A character XML cannot carry is an error at it. The escapes of a
  /// quoted string make characters that do not stand in the source as they
  /// are: the error then points at the string.
  [[gnu::noinline]] void refuseUncarried(std::string_view value, const ast::Terminal& token) const {
    std::optional<GenerationError> e = Orvalin2Xml::forbiddenIn(value);
    if (!e) return;
    int32_t at = token.index();
    // A string without escapes is a view of the source, quotes included.
    const std::string_view lexeme = token.lexeme(), source = top_.source();
    if (lexeme.data() >= source.data() && lexeme.data() + lexeme.size() <= source.data() + source.size())
      at += 1 + core::utf16Length(value.substr(0, value.find(e->offendingBytes())));
    throw GenerationError(e->errCode(), e->what(), at).withOffendingBytes(e->offendingBytes());
  }

  // Inlined: the blanks before a token are mostly a line feed and a few
  // blanks, looked through in place.
  [[gnu::always_inline]] void pre(const ast::Terminal& token) {
    std::string_view ws = token.preWs();
    if (std::find(ws.begin(), ws.end(), '#') != ws.end()) [[unlikely]]
      comments(ws);
  }

  [[gnu::noinline]] void comments(std::string_view ws) {
    const std::string text = Orvalin2Xml::doComments(ws);
    const unsigned marks = scanText(text);
    suspect(text, marks);
    if (marks & kBar) return freeText(text);
    put(text);
  }

  /// "<name/>" of a name noted as written; a name XML cannot carry is an
  /// error at `at`, if given.
  template <class At = ast::IdExpression> void emptyElement(std::string_view name, const At* at = nullptr) {
    if (at) noteName(name, *at);
    else gen_.noteElementName(name);
    lits("<", name, "/>");
  }

  /// noteElementName, the error pointing at `at` (whose offset is looked
  /// up only then).
  template <class At> [[gnu::always_inline]] void noteName(std::string_view name, const At& at) {
    try {
      gen_.noteElementName(name);
    } catch (const GenerationError& e) {
      throw GenerationError(e.errCode(), e.what(), at.index());
    }
  }

  // ---- mission, aggregates, statements -------------------------------------

  void missionBody(const ast::MissionType& m) {
    put("\n");
    bool any = false;
    auto next = [&] {
      if (any) put("\n");
      any = true;
    };
    if (m.testCode) next(), testCode(**m.testCode);
    if (m.description) next(), description(*m.description), put("\n");
    if (m.defineArgs) next(), defineArgs("DefineArg", **m.defineArgs), put("\n");
    if (m.defineOutput) next(), defineArgs("DefineOutput", **m.defineOutput), put("\n");
    if (m.endRunGroup) next(), endRunGroup(**m.endRunGroup);
    if (!m.choices.empty()) next(), maTypeChoices(m.choices);
    put("\n");
  }

  void aggregateBody(const ast::AggregateType& a) {
    bool any = false;
    // Inlined, as the compiler would not: there is an aggregate body per
    // aggregate.
    auto next = [&]() __attribute__((always_inline)) {
      if (any) put("\n\n");
      any = true;
    };
    if (a.testCode) next(), testCode(**a.testCode);
    if (a.description) next(), description(*a.description), put("\n");
    if (a.defineArgs) next(), defineArgs("DefineArg", **a.defineArgs);
    if (a.defineOutput) next(), defineArgs("DefineOutput", **a.defineOutput);
    next(), runInGroup(*a.runInGroup);
    if (a.endRunGroup) next(), endRunGroup(**a.endRunGroup);
    if (a.preemptive) next(), descValueClause("Preemptive", **a.preemptive);
    if (!a.choices.empty()) next(), maTypeChoices(a.choices);
  }

  void aggregate(const ast::AggregateType& a) {
    pre(a.kw);
    const MarginPass pass(*this);
    if (a.gid) {
      std::string_view name = a.gid->lexeme();
      std::string numbered;
      // Looked through in place: ids are short.
      if (auto dollar = std::find(name.begin(), name.end(), '$'); dollar != name.end()) {
        // Named with the index its body leaves, which a macro inside changes.
        numbered = std::string(name.begin(), dollar) + std::to_string(indexAfter(a, gen_.macroIndex));
        name = numbered;
      }
      escaped("<Aggregate Id=\"", name, "\">", true);
    } else {
      lit("<Aggregate>");
    }
    bodyBelow([&] { aggregateBody(a); });
    put("\n</Aggregate>");
  }

  void aggregateMacro(const ast::AggregateMacro& macro) {
    int32_t lowerBound = ast::parseInt32(macro.lowerBound.lexeme()).value_or(0);
    int32_t upperBound = ast::parseInt32(macro.upperBound.lexeme()).value_or(lowerBound);
    // The check allows at most 100 iterations; a tree it did not see could
    // ask for billions.
    if (const int64_t n = int64_t(upperBound) - int64_t(lowerBound) + 1; n > 100)
      throw GenerationError("Internal error",
                            "This should not happen: a macro of " + std::to_string(n) + " iterations",
                            macro.lowerBound.index());
    pre(macro.kw);
    put("\n");
    for (int64_t v = lowerBound; v <= upperBound; ++v) {
      if (v != lowerBound) put("\n\n");
      gen_.macroIndex = static_cast<int32_t>(v);
      aggregate(*macro.aggregate);
    }
  }

  void maTypeChoices(std::span<const ast::Ptr<ast::MATypeChoice>> list) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) put("\n\n");
      mayFlush();
      maTypeChoice(*list[i]);
    }
  }

  void maTypeChoice(const ast::MATypeChoice& c) {
    using namespace ast;
    switch (c.kind()) {
      case Kind::MATypeChoiceAggregate:
        return aggregate(*static_cast<const MATypeChoiceAggregate&>(c).aggregateType);
      case Kind::MATypeChoiceAggregateMacro:
        return aggregateMacro(*static_cast<const MATypeChoiceAggregateMacro&>(c).aggregateMacro);
      case Kind::MATypeChoiceBehavior:
        return behavior(*static_cast<const MATypeChoiceBehavior&>(c).behavior);
      case Kind::MATypeChoiceCall:
        return call(*static_cast<const MATypeChoiceCall&>(c).call);
      case Kind::MATypeChoiceInsert:
        return insert(*static_cast<const MATypeChoiceInsert&>(c).insert);
      case Kind::MATypeChoiceReadData:
        return readData(*static_cast<const MATypeChoiceReadData&>(c).readData);
      case Kind::MATypeChoiceReadDatum:
        return readDatum(*static_cast<const MATypeChoiceReadDatum&>(c).readDatum);
      case Kind::MATypeChoiceSendData:
        return sendData(*static_cast<const MATypeChoiceSendData&>(c).sendData);
      case Kind::MATypeChoiceSysLog:
        return syslog(*static_cast<const MATypeChoiceSysLog&>(c).syslog);
      case Kind::MATypeChoiceAssign:
        return assign(*static_cast<const MATypeChoiceAssign&>(c).assign);
      case Kind::MATypeChoiceTouch:
        return touch(*static_cast<const MATypeChoiceTouch&>(c).touch);
      default:
        throw GenerationError("Internal error",
                              "This should not happen: a statement of kind " + std::string(c.kindName()));
    }
  }

  void description(const ast::Terminal& d) {
    pre(d);
    // No line of it begins with a margin mark.
    const std::string text = Orvalin2Xml::descriptionBody(d);
    if (text.empty()) return;
    suspect(text, scanText(text));
    put("<Description>\n    ");
    indented(false, [&] { put(text); });
    put("\n</Description>");
  }

  /// The test code's comment block, each line at the left margin (where
  /// the code's own indenting stays); a margin pass cuts a line only after a
  /// carriage return in it. Nothing before its end is trimmed: its last line
  /// is empty.
  void testCode(const ast::TestCode& tc) {
    pre(tc.kw);
    const std::string block = Orvalin2Xml::testCodeText(tc);
    suspect(block, scanText(block));
    skipBlanks_ = false;
    for (size_t i = 0, nl; (nl = block.find('\n', i)) != std::string::npos; i = nl + 1) {
      line_.open = false;
      pending_ = 0;
      const std::string_view code(block.data() + i, nl - i);
      if (code.find('\r') != std::string_view::npos) freeText(code);
      else text(code);
      lineFeed();
    }
    floor_ = flushed_ + buf_.size();
  }

  // ---- expressions ------------------------------------------------------------

  void expression(const ast::Expression& e) {
    using namespace ast;
    switch (e.kind()) {
      case Kind::NumberExpression: {
        const auto& n = static_cast<const NumberExpression&>(e);
        units(n.gUnits);
        std::string_view v = n.value.lexeme();
        if (!v.empty() && v.front() == '$') lits("<Value>", std::to_string(gen_.macroIndex), "</Value>");
        else escaped("<Value>", v, "</Value>", false);
        return;
      }
      case Kind::ParenExpression:
        return expression(*static_cast<const ParenExpression&>(e).expression);
      case Kind::UnaryOpExpression: {
        const auto& u = static_cast<const UnaryOpExpression&>(e);
        const std::string_view name = Orvalin2Xml::unaryTag(u.op.lexeme());
        if (name.empty())
          throw GenerationError("Internal error",
                                "This should not happen: unary operator '" + std::string(u.op.lexeme()) + "'",
                                u.op.index());
        lits("<", name, ">");
        expression(*u.expression);
        lits("</", name, ">");
        return;
      }
      case Kind::BoolLiteralExpression: {
        std::string v = lower(static_cast<const BoolLiteralExpression&>(e).value.lexeme());
        if (!v.empty()) v[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
        lits("<", v, "/>");
        return;
      }
      case Kind::StringLiteralExpression:
        quotedString("<String>", static_cast<const StringLiteralExpression&>(e).value, "</String>", false);
        return;
      case Kind::ElapsedNoArgExpression:
        lit("<Elapsed/>");
        return;
      case Kind::CustomUriExpression:
        return customUri(static_cast<const CustomUriExpression&>(e));
      case Kind::IdExpression:
        return idExpression(static_cast<const IdExpression&>(e));
      case Kind::ArithExpression: {
        const auto& a = static_cast<const ArithExpression&>(e);
        expression(*a.left);
        for (const auto& [op, operand] : a.ops) {
          std::string_view tag = Orvalin2Xml::arithTag(op.lexeme());
          // The grammar builds chains of these operators only; anything
          // else is no element name XML could carry.
          if (tag.empty())
            throw GenerationError(
                "Internal error",
                "This should not happen: unrecognized op='" + std::string(op.lexeme()) + "'", op.index());
          opElement(tag, *operand);
        }
        return;
      }
      case Kind::RelExpression: {
        const auto& r = static_cast<const RelExpression&>(e);
        expression(*r.left);
        if (r.right) {
          const ast::Terminal& op = r.right->first;
          std::string_view tag = Orvalin2Xml::relTag(op.lexeme());
          if (tag.empty())
            throw GenerationError("Internal error",
                                  "This should not happen: comparison '" + std::string(op.lexeme()) + "'",
                                  op.index());
          opElement(tag, *r.right->second);
        }
        return;
      }
      default:
        // Array literals are expanded by the writers of definitions, assigns
        // and inserts; one here means a tree the check did not pass.
        throw GenerationError("Internal error", "This should not happen", e.index());
    }
  }

  // Inlined into expression: one call less per operator.
  [[gnu::always_inline]] void opElement(std::string_view tag, const ast::Expression& operand) {
    lineThen("<", tag, ">");
    bodyBelow([&] { expression(operand); });
    lineThen("</", tag, ">");
    nl();
  }

  [[gnu::always_inline]] void idExpression(const ast::IdExpression& id) {
    if (id.isArg) [[unlikely]]
      return argument(id);
    // The element name is written where it goes, and checked there.
    lit("<");
    const size_t start = buf_.size();
    if (id.ps) buf_.append((*id.ps)->gprefix.lexeme(), ":", id.gid.lexeme());
    else if (id.resolvedIdOpt) buf_.append(id.resolvedIdOpt->id);
    else buf_.append(id.gid.lexeme());
    if (id.arrayAccess) buf_.append(indexOf(id));
    noteName(buf_.view().substr(start), id);
    buf_.append("/>");
  }

  /// An id of an argument, as its name.
  [[gnu::noinline]] void argument(const ast::IdExpression& id) {
    name_.clear();
    if (id.ps) {
      name_ += (*id.ps)->gprefix.lexeme();
      name_ += (*id.ps)->colon.lexeme();
    }
    name_ += id.gid.lexeme();
    if (id.arrayAccess) name_ += indexOf(id);
    escaped("<Arg Name=\"", name_, "\"/>", true);
  }

  /// The index of an array element, as its name ends.
  std::string indexOf(const ast::IdExpression& id) {
    std::string_view t = (*id.arrayAccess)->arrayIndex.lexeme();
    return allDigits(t) ? Orvalin2Xml::decimalIndex(t) : std::to_string(gen_.macroIndex);
  }

  void qidOrId(const ast::QidOrIdExpression& q) {
    if (auto c = ast::as<ast::CustomUriExpression>(&q)) return customUri(*c);
    idExpression(static_cast<const ast::IdExpression&>(q));
  }

  void customUri(const ast::CustomUriExpression& c) {
    lit("<CustomUri Uri=");
    quotedAttr(c.quotedId);
    lit("/>");
  }

  [[gnu::always_inline]] void units(const ast::Terminal& unit) {
    const std::string_view unitName = unit.lexeme();
    // A mission names few units, written again and again: the element of
    // each is kept in a slot chosen by a cheap hash, and made again when
    // another unit took the slot.
    const size_t h = unitName.empty()
                         ? 0
                         : unitName.size() * 31 + static_cast<unsigned char>(unitName.front()) * 5 +
                               static_cast<unsigned char>(unitName.back());
    UnitElement& slot = unitElements_[h % unitElements_.size()];
    if (!slot.made || !sameText(slot.unit, unitName)) [[unlikely]]
      makeUnitElement(slot, unit);
    lit(slot.element);
  }

  /// A unit whose name XML cannot carry is an error at its first use.
  [[gnu::noinline]] void makeUnitElement(UnitElement& slot, const ast::Terminal& unit) {
    const std::string_view unitName = unit.lexeme();
    const std::string name = "Units:" + gen_.unitsToString(unitName);
    noteName(name, unit);
    slot.unit.assign(unitName);
    slot.element = "<" + name + "/>";
    slot.made = true;
  }

  // ---- definitions ---------------------------------------------------------------

  void defineArgs(std::string_view e, const ast::DefineArgs& section) {
    pre(section.kw);
    put("\n");
    for (size_t i = 0; i < section.args.size(); ++i) {
      if (i) put("\n\n");
      mayFlush();
      defineArg(e, *section.args[i]);
    }
  }

  void defineArg(std::string_view e, const ast::DefineArgType& d) {
    auto one = [&](std::string_view name, const ast::Expression& value) {
      lits("<", e);
      escaped(" Name=\"", name, "\">", true);
      if (d.description) description(*d.description);
      expression(value);
      lits("</", e, ">");
    };
    const std::string name(d.gid.lexeme());
    if (d.arrayOption) {
      if (auto ranged = ast::as<ast::ArrayRangesExpression>(d.expression)) {
        const ast::ArrayDeclType& decl = **d.arrayOption;
        const int64_t declared = int64_t(ast::parseInt32(decl.upperBound.lexeme()).value_or(0)) -
                                 int64_t(ast::parseInt32(decl.lowerBound.lexeme()).value_or(0)) + 1;
        int64_t covered = 0;
        for (const auto& ira : ranged->iras) {
          const ast::IndexRange& r = *ira->indexRange;
          if (!r.boundsFit) covered = -1;
          if (covered >= 0) covered += int64_t(r.upper) - int64_t(r.lower) + 1;
        }
        // The check lets through only values that cover the declared
        // indices; anything else could ask for billions of elements.
        if (covered != declared)
          throw GenerationError(
              "Internal error",
              "This should not happen: the value of " + name + " does not cover its declared indices",
              d.index());
        ast::ArrayRangesIterator it = ranged->getExpressions();
        bool first = true;
        while (it.hasNext()) {
          auto [index, value] = it.next();
          // An explicit value shorter than its range: the check refuses it.
          if (!value)
            throw GenerationError(
                "Internal error",
                "This should not happen: no value for element " + std::to_string(index) + " of " + name,
                d.index());
          if (!first) put("\n\n");
          first = false;
          one(name + std::to_string(index), *value);
        }
        return;
      }
      if (auto explicitArray = ast::as<ast::ArrayExplicitExpression>(d.expression)) {
        int64_t index = ast::parseInt32((*d.arrayOption)->lowerBound.lexeme()).value_or(0);
        for (const ast::ExprPtr& value : explicitArray->elements) {
          one(name + std::to_string(index++), *value);
          put("\n\n");
        }
        return;
      }
    }
    pre(d.gid);
    one(name, *d.expression);
  }

  // ---- assign, touch, call ---------------------------------------------------------

  void idAttr(const std::optional<ast::Ptr<ast::IdGetsString>>& id) {
    if (!id) return;
    lit(" Id=");
    quotedAttr((*id)->str);
  }

  /// The run group of an assign or touch is written into each of its
  /// elements; its errors come before any other of the statement, and the
  /// names of its condition count even when no element is written. Made
  /// here, to be thrown away, where something else could come first.
  void checkRunGroup(const ast::RunInGroup& r) {
    using ast::Kind;
    const Kind k = r.choice->kind();
    if (k == Kind::RunInParallel || k == Kind::RunInProgression || k == Kind::RunInSequence) return;
    Stream(gen_, nullptr, 0).runInGroup(r);
  }

  void assign(const ast::AssignType& a) {
    pre(a.kw);
    bool first = true, runGroupMade = false;
    for (const auto& [target, gets, value] : a.assigns) {
      if (!first) put("\n\n");
      first = false;
      if (auto array = ast::as<ast::ArrayExplicitExpression>(value)) {
        if (!runGroupMade) checkRunGroup(*a.runInGroup), runGroupMade = true;
        auto id = ast::as<ast::IdExpression>(target);
        if (!id)
          throw GenerationError("Internal error", "Array expression should not be assigned to a qid",
                                target->index());
        if (!id->arrayInfo)
          throw GenerationError("Internal error", "There should be array info here", id->index());
        int64_t n = ast::parseInt32((*id->arrayInfo)->lowerBound.lexeme()).value_or(0);
        // The identifier's element, made once and written with each index.
        const std::string t = [&] {
          Stream part(gen_, nullptr, 0);
          part.idExpression(*id);
          return part.buf_.take();
        }();
        suspect(t, scanText(t));
        const size_t at =
            t.size() >= 3 && t.compare(t.size() - 3, 3, "\"/>") == 0 ? t.size() - 3 : t.size() - 2;
        for (const ast::ExprPtr& element : array->elements) {
          lit("<Assign");
          idAttr(a.id);
          lit(">");
          runInGroup(*a.runInGroup);
          put(std::string_view(t).substr(0, at));
          lit(std::to_string(n++));
          put(std::string_view(t).substr(at));
          expression(*element);
          put("</Assign>\n\n");
        }
      } else {
        lit("<Assign");
        idAttr(a.id);
        lit(">");
        runInGroup(*a.runInGroup);
        runGroupMade = true;
        qidOrId(*target);
        expression(*value);
        lit("</Assign>");
      }
    }
    if (!runGroupMade) checkRunGroup(*a.runInGroup);
  }

  void touch(const ast::TouchType& t) {
    if (t.touches.empty()) checkRunGroup(*t.runInGroup);
    pre(t.kw);
    for (size_t i = 0; i < t.touches.size(); ++i) {
      if (i) put("\n\n");
      lit("<Assign");
      idAttr(t.id);
      lit(">");
      runInGroup(*t.runInGroup);
      idExpression(*t.touches[i]);
      lit("</Assign>");
    }
  }

  void call(const ast::CallType& c) {
    pre(c.kw);
    // Only a call with a body gets a margin pass.
    std::optional<MarginPass> pass;
    if (c.description) pass.emplace(*this);
    lit("<Call");
    idAttr(c.id);
    lit(" RefId=");
    quotedAttr(c.refId->str);
    if (c.priorityHere) {
      escaped(" PriorityHere=\"", (*c.priorityHere)->bool_.lexeme(), "\"", true);
    }
    if (!c.description) {
      lit("/>");
      return;
    }
    lit(">");
    bodyBelow([&] { description(*c.description); });
    put("\n</Call>");
  }

  // ---- behaviors and run groups ----------------------------------------------------

  void behavior(const ast::Behavior& b) {
    pre(b.kw);
    const MarginPass pass(*this);
    const std::string_view g = b.gid.lexeme();
    gen_.noteElementName(g, b.gid.index());
    lits("<", g);
    if (b.id2) {
      lit(" Id=");
      quotedAttr((*b.id2)->str);
    }
    lit(">");
    const ast::BehaviorBlock& block = *b.block;
    if (block.description) {
      put("\n    ");
      indented(true, [&] { description(*block.description); });
    }
    put("\n    ");
    indented(true, [&] { runInGroup(*block.runInGroup); });
    put("\n    ");
    indented(true, [&] {
      // The settings read the macro index from before the ending clause,
      // whose macros change it.
      const int32_t indexBefore = gen_.macroIndex;
      if (block.endRunGroup) endRunGroup(**block.endRunGroup), put("\n");
      const int32_t indexAfter = std::exchange(gen_.macroIndex, indexBefore);
      for (size_t i = 0; i < block.settings.size(); ++i) {
        if (i) put("\n");
        setting(g, *block.settings[i]);
      }
      gen_.macroIndex = indexAfter;
    });
    lineThen("</", g, ">");
  }

  void setting(std::string_view behaviorId, const ast::SettingType& s) {
    if (auto set = ast::as<ast::SettingTypeChoice1set>(&s)) {
      name_.assign(behaviorId);
      name_ += '.';
      name_ += set->id->simpleId();
      lit("<Setting>");
      emptyElement(name_, set->id.get());
      expression(*set->expression);
      lit("</Setting>");
      return;
    }
    if (auto out = ast::as<ast::SettingTypeChoice1outputArg>(&s)) {
      // An element of an array output is named as its definition names it.
      std::string name = out->id->simpleId();
      if (out->id->arrayAccess) name += indexOf(*out->id);
      escaped("<OutputArg Name=\"", name, "\">", true);
      idExpression(*out->idExpr);
      lit("</OutputArg>");
      return;
    }
    const auto& plain = static_cast<const ast::SettingTypeChoice2&>(s);
    lit("<Setting>");
    idExpression(*plain.id);
    if (auto str = ast::as<ast::IdStrString>(plain.idStr)) {
      quotedString("<String>", str->string, "</String>", false);
    } else {
      idExpression(*static_cast<const ast::IdStrIdExpression&>(*plain.idStr).idExpression);
    }
    put("</Setting>\n");
  }

  void runInGroup(const ast::RunInGroup& r) {
    if (r.kw) pre(*r.kw);
    runInGroupChoice(*r.choice);
  }

  void runInGroupChoice(const ast::RunInGroupChoice& c) {
    using namespace ast;
    auto block = [&](std::string_view tag, const ast::OptToken& desc, const Expression& cond) {
      const MarginPass pass(*this);
      lits("<", tag, ">");
      bodyBelow([&] {
        const MarginPass bodyPass(*this);
        put("\n");
        if (desc) description(*desc);
        put("\n");
        expression(cond);
        put("\n");
      });
      lineThen("</", tag, ">");
    };
    switch (c.kind()) {
      case Kind::RunInParallel:
        lit("<Parallel/>");
        return;
      case Kind::RunInProgression:
        lit("<Progression/>");
        return;
      case Kind::RunInSequence: {
        const auto& s = static_cast<const RunInSequence&>(c);
        if (!s.repeat) {
          lit("<Sequence/>");
          return;
        }
        const RepeatType& rt = *(*s.repeat)->repeatType;
        std::string_view v = rt.id ? rt.id->lexeme() : rt.unsignedInt ? rt.unsignedInt->lexeme() : "";
        escaped("<Sequence Repeat=\"", v, "\"/>", true);
        return;
      }
      case Kind::RunInWhen: {
        const auto& w = static_cast<const RunInWhen&>(c);
        return block("When", w.drvc->description, *w.drvc->expression);
      }
      case Kind::RunInWhile: {
        const auto& w = static_cast<const RunInWhile&>(c);
        return block("While", w.description, *w.expression);
      }
      default:
        throw GenerationError("Internal error",
                              "This should not happen: run mode " + std::string(c.kindName()));
    }
  }

  // ---- inserts -------------------------------------------------------------------

  void insert(const ast::InsertType& i) {
    pre(i.kw);
    const ast::InsertBlock* b = i.block ? &**i.block : nullptr;
    const bool hasDescription = b && b->description;
    const bool hasStatements = b && !b->insertStatements.empty();
    // Only an insert with a body gets a margin pass.
    std::optional<MarginPass> pass;
    if (hasDescription || hasStatements) pass.emplace(*this);
    escaped("<Insert Filename=\"", cutil::unquote(i.gfile.lexeme()) + ".xml", "\"", true);
    if (i.gid) {
      lit(" Id=");
      quotedAttr((*i.gid)->str);
    }
    if (!hasDescription && !hasStatements) {
      lit("/>");
      return;
    }
    lit(">");
    bodyBelow([&] {
      if (hasDescription) description(*b->description);
      if (hasDescription && hasStatements) put("\n");
      if (hasStatements)
        for (size_t k = 0; k < b->insertStatements.size(); ++k) {
          if (k) put("\n");
          insertStatement(*b->insertStatements[k]);
        }
    });
    put("\n</Insert>");
  }

  void insertStatement(const ast::InsertStatement& s) {
    const ast::IdExpression& id = *s.idExpr;
    pre(id.gid);
    const std::string v(id.gid.lexeme());
    if (auto array = ast::as<ast::ArrayExplicitExpression>(s.expression)) {
      if (!id.arrayInfo)
        throw GenerationError("Internal error", "There should be array info here", id.index());
      int64_t n = ast::parseInt32((*id.arrayInfo)->lowerBound.lexeme()).value_or(0);
      for (const ast::ExprPtr& element : array->elements) {
        escaped("<RedefineArg Name=\"", v + std::to_string(n++), "\">", true);
        expression(*element);
        put("</RedefineArg>\n");
      }
      return;
    }
    std::string suffix;
    if (id.arrayAccess) {
      std::string_view t = (*id.arrayAccess)->arrayIndex.lexeme();
      suffix = t.find('$') != std::string_view::npos ? std::to_string(gen_.macroIndex)
                                                     : Orvalin2Xml::decimalIndex(t);
    }
    escaped("<RedefineArg Name=\"", v + suffix, "\">", true);
    expression(*s.expression);
    lit("</RedefineArg>");
  }

  // ---- readData, readDatum ---------------------------------------------------------

  void readData(const ast::ReadDataType& r) {
    pre(r.kw);
    const MarginPass pass(*this);
    lit("<ReadData");
    if (r.id) lit(" Id="), quotedAttr((*r.id)->str);
    if (r.strategy) lit(" Strategy="), quotedAttr((*r.strategy)->str);
    lit(">");
    bodyBelow([&] {
      const MarginPass bodyPass(*this);
      bool any = false;
      auto next = [&] {
        if (any) put("\n");
        any = true;
      };
      if (r.description) next(), description(*r.description);
      if (r.while_) next(), descValueClause("While", **r.while_);
      if (r.intPerChoice) {
        next();
        if (auto i = ast::as<ast::IntervalChoice>(*r.intPerChoice)) {
          lit("<Interval>");
          idExpression(*i->interval->idExpression);
          expression(*i->interval->expression);
          lit("</Interval>");
        } else {
          lit("<Period>");
          expression(*static_cast<const ast::PeriodChoice&>(**r.intPerChoice).expression);
          lit("</Period>");
        }
      }
      if (r.endRunGroup) next(), endRunGroup(**r.endRunGroup);
      for (const auto& id : r.idExpressions) next(), idExpression(*id);
    });
    put("\n</ReadData>");
  }

  void readDatum(const ast::ReadDatumType& r) {
    pre(r.kw);
    const MarginPass pass(*this);
    lit("<ReadDatum");
    if (r.id) lit(" Id="), quotedAttr((*r.id)->str);
    if (r.repeat) {
      const ast::RepeatType& rt = *(*r.repeat)->repeatType;
      std::string_view v = rt.id ? rt.id->lexeme() : rt.unsignedInt ? rt.unsignedInt->lexeme() : "";
      escaped(" Repeat=\"", v, "\"", true);
    }
    lit(">");
    bodyBelow([&] {
      const MarginPass bodyPass(*this);
      if (r.description) description(*r.description), put("\n");
      if (r.endRunGroup) endRunGroup(**r.endRunGroup), put("\n");
      idExpression(*r.idExpression);
    });
    put("\n</ReadDatum>");
  }

  // ---- sendData, syslog -------------------------------------------------------------

  void sendData(const ast::SendDataType& s) {
    std::string service = cutil::unquote(s.service->service.lexeme());
    for (char& c : service) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    service = upperFirst(service);
    pre(s.kw);
    const MarginPass pass(*this);
    escaped("<SendData Service=\"", service, "\"", true);
    if (s.destination) {
      quotedString(" Destination=\"", (*s.destination)->destination, "\"", true);
    }
    put(">\n    ");
    auto arg = [&](const ast::SendDataArgument& a) {
      idExpression(*a.idExpression);
      if (a.withUnits) units((*a.withUnits)->units);
    };
    arg(*s.argument);
    for (const auto& [comma, more] : s.moreArguments) arg(*more);
    put("\n</SendData>");
  }

  void syslog(const ast::SyslogType& s) {
    pre(s.kw);
    lit("<Syslog");
    if (s.severity) {
      escaped(" Severity=\"", upperFirst(std::string(s.severity->lexeme())), "\"", true);
    }
    if (s.service) {
      escaped(" Service=\"", upperFirst(std::string((*s.service)->service.lexeme())), "\"", true);
    }
    // An empty message (only empty strings) makes an empty element.
    auto empty = [](const ast::SyslogFragment& f) {
      auto str = ast::as<ast::SyslogFragmentString>(&f);
      return str && cutil::unquote(str->string.lexeme()).empty();
    };
    bool allEmpty = empty(*s.fragment);
    for (const auto& [plus, more] : s.moreFrags) allEmpty = allEmpty && empty(*more);
    if (allEmpty) {
      lit("/>");
      return;
    }
    lit(">");
    auto fragment = [&](const ast::SyslogFragment& f) {
      if (auto str = ast::as<ast::SyslogFragmentString>(&f)) {
        quotedString("", str->string, "", false);
        return;
      }
      const auto& idf = static_cast<const ast::SyslogFragmentIdExpression&>(f);
      qidOrId(*idf.qidOrId);
      std::optional<std::string> unit;
      if (idf.withUnits) unit = std::string((*idf.withUnits)->units.lexeme());
      else if (ast::isa<ast::IdExpression>(idf.qidOrId) && idf.qidOrId->unitInfo)
        unit = idf.qidOrId->unitInfo->name;
      if (unit) {
        name_ = "Units:" + (Orvalin2Xml::isNCName(*unit) ? *unit : gen_.unitsToString(*unit));
        if (idf.withUnits) emptyElement(name_, &(*idf.withUnits)->units);
        else emptyElement(name_, &*idf.qidOrId);
      }
    };
    fragment(*s.fragment);
    for (const auto& [plus, more] : s.moreFrags) fragment(*more);
    lit("</Syslog>");
  }

  // ---- ending clauses ------------------------------------------------------------------

  void endRunGroup(const ast::EndRunGroup& end) {
    if (auto b = ast::as<ast::EndRunGroupBreak>(&end)) return descValueClause("Break", *b->break_);
    timeout(*static_cast<const ast::EndRunGroupTimeout&>(end).timeout);
  }

  void descValueClause(std::string_view name, const ast::DescValueClauseType& c) {
    const MarginPass pass(*this);
    lits("<", name, ">");
    bodyBelow([&] {
      const MarginPass bodyPass(*this);
      if (c.description) description(*c.description), put("\n");
      expression(*c.expression);
    });
    lineThen("</", name, ">");
  }

  void timeout(const ast::TimeoutType& t) {
    pre(t.kw);
    const bool hasBody = t.block && !(*t.block)->choices.empty();
    // Only a timeout with a body gets a margin pass.
    std::optional<MarginPass> pass;
    if (hasBody) pass.emplace(*this);
    escaped("<Timeout Duration=\"", t.duration->duration.lexeme(), "\"", true);
    if (!hasBody) {
      lit("/>");
      return;
    }
    lit(">");
    bodyBelow([&] {
      const MarginPass bodyPass(*this);
      maTypeChoices((*t.block)->choices);
    });
    put("\n</Timeout>");
  }

  Orvalin2Xml& gen_;
  const ast::OrvalinTopLevel& top_;
  Buffer buf_;
  /// The blanks of the current depth, and those written but still pending.
  size_t indent_ = 0;
  size_t pending_ = 0;
  /// Set while a trimmed body has written nothing but blanks.
  bool skipBlanks_ = false;
  /// Where the text of the body begins: trimming stops there.
  size_t floor_ = 0;
  /// The margin passes around the text being written, innermost last: the
  /// blanks that indent a line after each.
  std::vector<size_t> margins_;
  /// A line begun in free text whose start (its blanks, the margin marks it
  /// loses) is not decided yet; `start` to `end` are its blanks written.
  struct OpenLine {
    bool open = false;
    bool afterLineFeed = false;
    size_t cuts = 0;
    std::string held;
    size_t start = 0, end = 0;
  } line_;
  /// Where the text goes as it is made, if anywhere, and how much of it went.
  XmlSink* sink_;
  size_t flushBytes_;
  size_t flushed_ = 0;
  /// The size of the buffer that makes it go to the sink.
  static constexpr size_t kNever = ~size_t(0);
  size_t flushAt_ = sink_ ? flushBytes_ : kNever;
  /// Where the first text that may hold a character XML cannot carry was
  /// written, not yet looked through; the first such character found.
  size_t suspect_ = kNever;
  std::optional<GenerationError> forbidden_;
  /// Scratch for element names.
  std::string name_;
  /// "<Units:…/>" by the unit name of the source.
  std::array<UnitElement, 64> unitElements_;
};

}  // namespace

std::string XmlStreamWriter::write(Orvalin2Xml& gen, XmlSink* sink, size_t flushBytes) {
  if (std::optional<std::string> doc = Stream(gen, sink, flushBytes).run()) return std::move(*doc);
  // The text in the sink declares too few prefixes: written again, now
  // that the names written are known.
  sink->restart();
  gen.macroIndex = 0;
  std::optional<std::string> doc = Stream(gen, sink, flushBytes).run();
  return doc ? std::move(*doc) : std::string();
}

}  // namespace orvalin::xml
