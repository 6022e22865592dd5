#pragma once
// The text of a mission XML document as it is written: one buffer, the blanks
// of the current depth, the margin passes of the elements around, escaping,
// and the look for characters XML cannot carry. The document walk
// (XmlStreamWriter.cpp) writes through it; nothing here knows elements.
//
// Every line feed is written with the blanks of its depth, so no element's
// text is built apart and copied again into each element around it. The
// blanks that indent a line are pending until text follows on that line, and
// dropped when the line ends blank (no line ends with blanks): blank lines
// between elements then cost one byte, and a line end rarely has blanks to
// trim.
//
// One margin rule: a line of free text whose first mark above the blank is
// "|" loses everything up to it, once for each margin pass around it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cutil/Text.h"
#include "core/parsing/ast/Ast.h"
#include "core/source/ByteScan.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

namespace textout {

inline bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// White space no line of the document ends with.
inline bool lineBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

using cutil::findChar;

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

inline constexpr std::array<uint8_t, 256> kTextClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c < 0x20 || c >= 0x80) ? uint8_t(kUnusual) : uint8_t(0);
  t['|'] = kBar;
  t['<'] = t['>'] = t['&'] = kEscape;
  t['"'] = kQuote;
  return t;
}();

/// The marks of the bytes of `text`.
inline unsigned scanText(std::string_view text) {
  unsigned acc = 0;
  for (const char ch : text) acc |= kTextClass[static_cast<unsigned char>(ch)];
  return acc;
}

}  // namespace textout

/// The text of one document being written, with its depth, the margin
/// passes around it and what may still be trimmed. With a sink, the text goes
/// to it, at `mayFlush`, once `flushBytes` are ready; characters XML cannot
/// carry are looked for in the final text, the first one kept as the error
/// to raise once the document is done (`finish`). `source` is the text the
/// tree's tokens are views of, which the errors at quoted strings point into.
class XmlTextOut {
 public:
  XmlTextOut(std::string_view source, XmlSink* sink, size_t flushBytes)
      : sink_(sink), flushBytes_(std::max<size_t>(flushBytes, 1)), source_(source) {}
  XmlTextOut(const XmlTextOut&) = delete;
  XmlTextOut& operator=(const XmlTextOut&) = delete;

  /// Starts the document with `header` (its root's start tag and line feed
  /// included), which nothing after it trims; room is reserved for about
  /// `expected` bytes in memory. Blanks indent the body below by `indent`.
  void begin(std::string_view header, size_t expected) {
    buf_.reserve(sink_ ? flushBytes_ + 4096 : expected);
    buf_.assign(header);
    if (!Orvalin2Xml::xmlCarries(header)) suspect_ = 0;
    floor_ = buf_.size();
  }

  /// The final document, its header (`guessedSize` bytes, as `begin` got it)
  /// replaced by `header`; what is left of it to write when it went to a sink;
  /// nullopt when the header changed after text went to the sink, and the
  /// document must be written again. Throws the first character XML cannot
  /// carry.
  std::optional<std::string> finish(size_t guessedSize, std::optional<std::string_view> header) {
    if (header) {
      // What went to the sink can no longer be replaced.
      if (flushed_ > 0) return std::nullopt;
      buf_.replaceFront(guessedSize, *header);
      if (!Orvalin2Xml::xmlCarries(*header)) suspect_ = 0;
    }
    checkCarried(buf_.size());
    if (forbidden_) throw *forbidden_;
    if (flushed_ > 0) {
      buf_.handFront(buf_.size(), *sink_);
      return std::string();
    }
    return buf_.take();
  }

  /// The text written so far, which the writer keeps; for a part of a
  /// document written apart (no sink).
  std::string take() { return buf_.take(); }

  /// A margin pass around everything written from now on, its lines indented
  /// by `indent` blanks after a cut.
  void addMarginPass(size_t indent) { margins_.push_back(indent); }

  /// Text at the current depth: a line feed is followed by the depth's
  /// blanks; blanks are dropped while a trimmed body has written nothing.
  void put(std::string_view s) {
    if (skipBlanks_) {
      size_t b = 0;
      while (b < s.size() && textout::blank(s[b])) ++b;
      if (b == s.size()) return;
      s.remove_prefix(b);
      skipBlanks_ = false;
    }
    size_t i = 0;
    while (true) {
      const size_t nl = textout::findChar(s, '\n', i);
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
    if (!buf_.empty() && textout::lineBlank(buf_.back())) [[unlikely]]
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
    if (!buf_.empty() && textout::lineBlank(buf_.back())) [[unlikely]]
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
    trimBack(floor_, textout::lineBlank);
  }

  /// Hands the text to the sink up to its last mark above blank: blanks at
  /// the end may still be trimmed.
  [[gnu::noinline]] void flush() {
    size_t e = buf_.size();
    while (e > 0 && textout::blank(buf_[e - 1])) --e;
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
      if (!s.empty() && !textout::blank(s[0])) skipBlanks_ = false;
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
    while (b < s.size() && textout::blank(s[b])) ++b;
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
      trimBack(std::max(start, floor_), textout::blank);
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
    trimBack(std::max(start, floor_), textout::blank);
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
    if ((marks & textout::kUnusual) && suspect_ == kNever && !Orvalin2Xml::xmlCarries(text))
      suspect_ = flushed_ + buf_.size();
  }

  /// Free text of the source that holds a margin mark: each of its lines
  /// (after a line feed or carriage return in it) whose first mark above
  /// the blank is "|" loses everything up to it, once for each margin pass
  /// around, and is then indented as the first element whose pass did not
  /// cut it would indent it. A line whose start is still open when the text
  /// ends is decided by the free text that follows, if any comes next.
  [[gnu::noinline]] void freeText(std::string_view s);

  /// The text of an element that makes its own margin pass and keeps the
  /// passes around it from cutting its lines (a description), written on the
  /// line begun at the current depth: each of its lines, the first included,
  /// loses everything up to its first mark "|" once; a "|" that still begins
  /// a line is written as a character reference.
  void ownPassText(std::string_view s);

  /// Lines at the left margin, each ended by a line feed, as test code keeps
  /// them: a margin pass cuts a line only after a carriage return in it.
  /// Nothing written before the end is trimmed afterwards.
  void leftMarginLines(std::string_view block);

  /// An element whose text gets a margin pass, its lines written after
  /// the pass indented by `indent` blanks (`indent_`, unless it is the body
  /// of the element).
  struct MarginPass {
    explicit MarginPass(XmlTextOut& s) : s_(s) { s.margins_.push_back(s.indent_); }
    ~MarginPass() { s_.margins_.pop_back(); }
    MarginPass(const MarginPass&) = delete;
    MarginPass& operator=(const MarginPass&) = delete;
    XmlTextOut& s_;
  };

  [[gnu::always_inline]] void escaped(std::string_view text, bool attr) { escaped("", text, "", attr); }

  /// lit(before), `text` escaped (as an attribute value when `attr`, else as
  /// element content), lit(after). Inlined: nearly always there is nothing
  /// to escape, and no character to check, in the short texts written by the
  /// thousand.
  [[gnu::always_inline]] void escaped(std::string_view before, std::string_view text, std::string_view after,
                                      bool attr) {
    // The search for margin marks, unusual bytes and characters to escape
    // in one scan.
    const unsigned marks = textout::scanText(text);
    if ((marks & ~(attr ? 0u : unsigned(textout::kQuote))) == 0) [[likely]]
      return lits(before, text, after);
    lit(before);
    escapedMarked(text, attr, marks);
    lit(after);
  }

  void quotedAttr(const ast::Terminal& token) { quotedString("\"", token, "\"", true); }

  /// lit(before), the value of the quoted string `token` escaped, lit(after).
  /// A character XML cannot carry in it is an error at it.
  void quotedString(std::string_view before, const ast::Terminal& token, std::string_view after, bool attr) {
    const std::string value = cutil::unquote(token.lexeme());
    if (textout::scanText(value) & textout::kUnusual) [[unlikely]]
      refuseUncarried(value, token);
    escaped(before, value, after, attr);
  }

  /// The comments among the blanks before `token`, as a comment block.
  /// Inlined: the blanks before a token are mostly a line feed and a few
  /// blanks, looked through in place.
  [[gnu::always_inline]] void pre(const ast::Terminal& token) {
    std::string_view ws = token.preWs();
    if (std::find(ws.begin(), ws.end(), '#') != ws.end()) [[unlikely]]
      comments(ws);
  }

  /// The comment block of the comments in `ws` (the blanks before a token).
  [[gnu::noinline]] void comments(std::string_view ws);

 protected:
  /// The text itself, for a piece written where it goes and looked at there.
  textout::Buffer buf_;

 private:
  /// `s` from the open line or from where the text is, its lines cut by at
  /// most `passes` margin passes; with `protect`, a mark "|" that still
  /// begins a line is written as a character reference.
  void cutLines(std::string_view s, size_t passes, bool protect);
  /// The start of the open line as decided: the blanks of its depth (none
  /// after a carriage return) and what its last cut left of blanks.
  void openLine();
  [[gnu::noinline]] void escapedMarked(std::string_view text, bool attr, unsigned marks);
  /// A character XML cannot carry is an error at it. The escapes of a
  /// quoted string make characters that do not stand in the source as they
  /// are: the error then points at the string.
  [[gnu::noinline]] void refuseUncarried(std::string_view value, const ast::Terminal& token) const;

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
  /// The text the tree's tokens are views of.
  std::string_view source_;
};

}  // namespace orvalin::xml
