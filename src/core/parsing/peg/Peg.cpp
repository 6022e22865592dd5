/*
 * Implements the parts of the engine that need no template: the terminal nodes and their
 * factories, the first-byte analysis, label rendering, UTF-16 offsets and failure reports. A
 * terminal tries the input at the context's position and either moves past its match or reports a
 * failure there, while the analysis asks the same nodes through `first` what they could do,
 * without running them. A failure keeps its text and the rule to run again; `Failure::trace`
 * repeats the parse with a `Verbose` record attached and renders the nodes recorded there into
 * labels. Parse state lives in a `Ctx` filled by `initCtx`, while the rules' shared `FirstMemo` is
 * filled under one lock.
 */
#include "core/parsing/peg/Peg.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "core/cutil/Text.h"

namespace orvalin::peg {

namespace detail {

namespace {

// Deep unnamed structures are cut short in descriptions; named rules stop the
// descent anyway.
constexpr int kDescribeDepth = 24;
// Nodes one whole rendering may visit. `describeTop` starts each label with this amount, and every
// `describeChild` call that goes down takes one from it, siblings included.
constexpr int kDescribeBudget = 1000;

// A label with no parser behind it: it derives from `NodeBase`, not `Node<T>`, so it cannot be
// run. It exists to be pointed at from the `Verbose` lists and rendered like any other node.
struct LabelNode final : NodeBase {
  std::string label;
  explicit LabelNode(std::string l) : label(std::move(l)) {}
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

// Continuation bytes have the top bits 10, that is 0x80 to 0xBF.
bool isCont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Atomic because `localSlot<U>` guards only its own type's static: two threads may ask for the
// slots of two different types at once. A number is handed out once per process, and low numbers
// matter, since `Ctx` keeps a direct pointer only for slots below `kNearLocals`.
size_t newLocalSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

// The widest answer possible: with everything set, `failsAtStartOn` is false for every byte, so a
// caller that relies on it cannot skip a parser nothing is known about.
First First::unknown() {
  First f;
  f.bytes.set();
  f.empty = f.commits = f.acts = true;
  f.levels = kUnknownLevels;
  return f;
}

First NodeBase::first(FirstWalk&) const { return First::unknown(); }
bool NodeBase::leadBytes(ByteFlags&) const { return false; }
bool NodeBase::leadingWords(std::vector<const std::string*>&) const { return false; }

namespace {

// Grammars may be built on several threads at once, and they share rules
// whose `FirstMemo` a walk fills in.
std::mutex& firstWalkMutex() {
  // A function-local static is built on first use, so grammars that are themselves static objects
  // in other files find the mutex ready, whatever the initialisation order.
  static std::mutex m;
  return m;
}

// The lock is held for the whole walk because `ruleFirst` reads and writes the memos of shared
// rules at any depth. The mutex is not recursive: a node's `first` must pass the walk on to its
// children and not call `firstOf` or `levelsOf`, which would lock again.
First walkFirst(const NodeBase* p, bool whole) {
  if (p == nullptr) return First::unknown();
  const std::lock_guard<std::mutex> lock(firstWalkMutex());
  FirstWalk w;
  w.whole = whole;
  return p->first(w);
}

}  // namespace

First firstOf(const NodeBase* p) { return walkFirst(p, false); }

// A whole walk goes on past the first byte, so its `bytes` also take in later items; only `levels`
// is taken from it. This is why `FirstMemo` keeps the two kinds of answer apart.
int levelsOf(const NodeBase* p) { return walkFirst(p, true).levels; }

// Expects `acc.empty` on entry, hence the plain assignment of `next.empty`: after an item that may
// read nothing, the pair may read nothing exactly when `next` may. Levels take the maximum, not
// the sum, because the two run one after the other rather than inside each other: 2 then 3 gives
// 3.
void thenFirst(First& acc, const First& next) {
  acc.bytes |= next.bytes;
  acc.empty = next.empty;
  acc.commits = acc.commits || next.commits;
  acc.acts = acc.acts || next.acts;
  acc.levels = std::max(acc.levels, next.levels);
}

// `thenFirst` overwrites `empty`, so the answer for a choice is worked out beforehand. With an
// alternative that may be empty followed by one that may not, the choice still may be, where
// `thenFirst` alone would say no.
void orFirst(First& acc, const First& next) {
  const bool empty = acc.empty || next.empty;
  thenFirst(acc, next);
  acc.empty = empty;
}

// Answers from the memo, from this walk's `done` list, or by walking the body with the rule on
// `open`. A rule met again while open yields `unknown`, which ends the recursion, and `reaches`
// notes how far out that was. Example: A at depth 0 uses B at depth 1, and B uses A. B ends with
// `reaches` 0, below its depth 1, so its answer leaned on A being open and goes to `done`; A ends
// with 0 at depth 0 and is memoised.
First ruleFirst(FirstWalk& w, const NodeBase* rule, const NodeBase* body, FirstMemo& memo) {
  if (body == nullptr) {
    // The body may still be defined later, so this answer must not outlive the walk: -1 is below
    // every depth and keeps all enclosing rules out of the memo.
    w.reaches = -1;
    return First::unknown();
  }
  if (const First* known = memo.known[w.whole].get()) return *known;
  for (const auto& [r, f] : w.done) {
    if (r == rule) {
      // A `done` answer depended on the rules open when it was made, so whatever is built on it
      // holds for this walk only.
      w.reaches = -1;
      return f;
    }
  }
  const auto again = std::find(w.open.begin(), w.open.end(), rule);
  if (again != w.open.end()) {
    w.reaches = std::min(w.reaches, again - w.open.begin());
    return First::unknown();
  }
  const auto depth = static_cast<std::ptrdiff_t>(w.open.size());
  const std::ptrdiff_t outer = w.reaches;
  // Starts afresh so that only what this body meets decides whether its answer may be memoised.
  // What the enclosing body had met before is kept in `outer` and merged back below; without that
  // merge the enclosing rule could be memoised on an answer that depends on the walk.
  w.reaches = std::numeric_limits<std::ptrdiff_t>::max();
  w.open.push_back(rule);
  First f = body->first(w);
  w.open.pop_back();
  // The invocation itself is one level. The cap keeps a recursive rule at exactly `kUnknownLevels`
  // however many rules wrap it, instead of letting the number grow past it.
  f.levels = std::min(kUnknownLevels, f.levels + 1);
  if (w.reaches >= depth) {
    memo.known[w.whole] = std::make_unique<First>(f);
  } else {
    w.done.emplace_back(rule, f);
  }
  w.reaches = std::min(outer, w.reaches);
  return f;
}

// An undefined rule is a mistake in the grammar and leaves as a `std::logic_error`, which `trace`
// does not catch. The nesting bound is a result of the parse: `DepthExceeded` carries the byte
// offset at which `trace` then places the failure.
void refuse(const Ctx& c, const std::string& rule, bool undefined) {
  if (undefined) throw std::logic_error("peg: rule '" + rule + "' used before it was defined");
  throw DepthExceeded{c.pos};
}

// Static, so the raw pointer stays valid however long a `Verbose` list holds it.
const NodeBase* filterLabel() {
  static const LabelNode node("filter");
  return &node;
}

// `depth` is copied, so the remaining depth counts per path, while the budget behind its pointer
// is shared by the whole rendering. When either runs out the child is replaced by "..." and
// `compound` is left as the caller set it. `n` must not be null.
void describeChild(const NodeBase* n, std::string& out, Depth depth, bool& compound) {
  if (depth <= 0 || *depth.budget <= 0) {
    out += "...";
    return;
  }
  --*depth.budget;
  n->describe(out, depth - 1, compound);
}

// Renders into a string of its own because `compound` is known only afterwards: a sequence becomes
// "(a ~ b).rep", while a choice such as "(a | b)" brings its own parentheses and gets none here.
void describeSuffixed(const NodeBase* n, std::string& out, Depth depth, std::string_view suffix) {
  std::string s;
  bool compound = false;
  describeChild(n, s, depth, compound);
  if (compound) {
    out += '(';
    out += s;
    out += ')';
  } else {
    out += s;
  }
  out += suffix;
}

// Starts as empty, which is right for a sequence of no items, and adds items for as long as
// everything before them may read nothing. Whitespace counts only from the second item on, as it
// runs between items; if it must read a byte, a walk for first bytes skips the item after it.
First seqFirst(FirstWalk& w, std::span<const NodeBase* const> items, const NodeBase* ws) {
  First acc;
  acc.empty = true;
  for (size_t i = 0; i < items.size(); ++i) {
    // The whole walk only counts levels: past the first byte, any item.
    if (!acc.empty && !w.whole) break;
    const bool wasEmpty = acc.empty;
    if (i > 0 && ws != nullptr) thenFirst(acc, ws->first(w));
    if (acc.empty || w.whole) thenFirst(acc, items[i]->first(w));
    // In a whole walk an optional item after a required one would set `empty` again through
    // `thenFirst`; once something before has to read, the sequence stays non-empty.
    if (!wasEmpty) acc.empty = false;
  }
  return acc;
}

// The answer is that of the first item that matters. `start()` reads nothing and is passed over,
// but `cut()` commits, so it is asked itself and yields false. With whitespace between items
// nothing is passed over, because the text could then begin with blanks instead of the next item's
// word. It calls `firstOf`, which takes the walk lock for each item, so it must not be used from
// inside a `first`.
bool seqLeadingWords(std::span<const NodeBase* const> items, bool hasWs,
                     std::vector<const std::string*>& out) {
  // Items before the first that never read a byte (look-aheads) are passed over.
  for (const NodeBase* n : items) {
    const First f = firstOf(n);
    const bool readsNothing = f.empty && !f.commits && !f.acts && f.bytes.none();
    if (readsNothing && !hasWs) continue;
    return n->leadingWords(out);
  }
  return false;
}

// Items that render as nothing, such as `cut()` and `index()`, are left out together with their
// separator, so a, cut, b reads "a ~ b".
void describeSeq(std::span<const NodeBase* const> items, std::string& out, Depth depth, bool& compound) {
  size_t parts = 0;
  for (const NodeBase* n : items) {
    std::string s;
    bool inner = false;
    describeChild(n, s, depth, inner);
    if (s.empty()) continue;
    if (parts++ > 0) out += " ~ ";
    out += s;
  }
  compound = parts > 1;
}

// Alternatives are compared by their rendered text, and the first of equal ones keeps its place:
// a, b, a gives "(a | b)". If only one text remains, it is written without parentheses.
void describeChoice(std::span<const NodeBase* const> alts, std::string& out, Depth depth, bool& compound) {
  std::vector<std::string> parts;
  for (const NodeBase* a : alts) {
    std::string s;
    bool inner = false;
    describeChild(a, s, depth, inner);
    if (std::find(parts.begin(), parts.end(), s) == parts.end()) parts.push_back(std::move(s));
  }
  compound = false;
  if (parts.size() == 1) {
    out += parts[0];
    return;
  }
  out += '(' + cutil::join(parts, " | ") + ')';
}

// `pos` must be below `size`. Any malformed or cut-off sequence yields U+FFFD with `len` 1, so a
// caller still moves forward by one byte; `len` becomes the full length only after every
// continuation byte has passed. Example: E2 82 AC has n = 3 and starts with 2, then (2 << 6) | 2 =
// 130, then (130 << 6) | 0x2C = 0x20AC.
char32_t decodeAt(const char* d, size_t size, size_t pos, size_t& len) {
  const auto b0 = static_cast<unsigned char>(d[pos]);
  len = 1;
  if (b0 < 0x80) return b0;
  const size_t n = core::utf8SeqLen(b0);
  if (n == 1 || pos + n > size) return 0xFFFD;
  char32_t cp = n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(d[pos + k]);
    if (!isCont(b)) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  len = n;
  return cp;
}

namespace {

// Starts a label with a fresh budget. A null node gives an empty string, which makes `msg` fall
// back to its "Position" form.
std::string describeTop(const NodeBase* n) {
  std::string s;
  bool compound = false;
  int budget = kDescribeBudget;
  if (n != nullptr) n->describe(s, Depth{kDescribeDepth, &budget}, compound);
  return s;
}

// ---- plain terminals ---------------------------------------------------------

struct LitNode final : Node<Unit> {
  std::string text;
  std::string label;
  explicit LitNode(std::string_view s) : text(s), label(cutil::literalize(s)) {}
  bool leadBytes(ByteFlags& out) const override {
    if (!text.empty()) out[static_cast<unsigned char>(text[0])] = true;
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    leadBytes(f.bytes);
    f.empty = text.empty();
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    // The tests run in an order that matters: the length check keeps reads inside the text, and `n
    // == 0` comes before `text[0]` and `n - 1`, which would wrap for an empty literal. That
    // literal succeeds even at the end of the text.
    const size_t n = text.size();
    // Most attempts fail on the first byte.
    if (c.size - c.pos >= n && (n == 0 || (c.data[c.pos] == text[0] &&
                                           std::memcmp(c.data + c.pos + 1, text.data() + 1, n - 1) == 0))) {
      c.pos += n;
      return true;
    }
    return failTerminal(c, c.pos, this);
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

struct ILitNode final : Node<Unit> {
  std::string lower;
  std::string label;
  // The word is lowered once here, so a run folds only the input. The label keeps the spelling as
  // given.
  explicit ILitNode(std::string_view s) : lower(cutil::lower(s)), label(cutil::literalize(s)) {}
  bool leadBytes(ByteFlags& out) const override {
    if (!lower.empty()) {
      const auto b = static_cast<unsigned char>(lower[0]);
      out[b] = true;
      // Either case can begin a match: for 'c' (99) this also sets 99 - 32 = 67, 'C'. A digit or
      // sign sets only itself.
      if (b >= 'a' && b <= 'z') out[b - ('a' - 'A')] = true;
    }
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    leadBytes(f.bytes);
    f.empty = lower.empty();
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    if (c.size - c.pos >= lower.size()) {
      size_t k = 0;
      for (; k < lower.size(); ++k)
        if (cutil::lower(c.data[c.pos + k]) != lower[k]) break;
      if (k == lower.size()) {
        c.pos += lower.size();
        return true;
      }
    }
    return failTerminal(c, c.pos, this);
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

/// Membership of the 256 byte values, tested without bounds checks.
struct ByteSet {
  std::array<bool, 256> in{};
  ByteFlags bits;  // the same, for the analysis
  // The only writer of both copies. They must agree, as parses test the array while the analysis
  // joins the bitset; a byte in just one would make the analysis contradict the parser.
  void set(unsigned v) {
    in[v & 0xFF] = true;
    bits.set(v & 0xFF);
  }
  bool test(unsigned char b) const { return in[b]; }
};

// The first pass removes the backslashes but remembers which characters they protected; the second
// pass can then tell a range dash from a literal one. "a-c_" sets a, b, c and _, jumping over the
// dash and the c. With the dash escaped, or placed first or last, it is a plain member. A lone
// backslash at the end stands for itself.
ByteSet parseClass(std::string_view spec) {
  ByteSet set;
  std::vector<unsigned char> chars;
  std::vector<bool> escaped;
  for (size_t i = 0; i < spec.size(); ++i) {
    auto b = static_cast<unsigned char>(spec[i]);
    bool esc = false;
    if (b == '\\' && i + 1 < spec.size()) {
      b = static_cast<unsigned char>(spec[++i]);
      esc = true;
    }
    if (b >= 0x80) throw std::invalid_argument("peg: character class must be ASCII");
    chars.push_back(b);
    escaped.push_back(esc);
  }
  for (size_t i = 0; i < chars.size(); ++i) {
    if (i + 2 < chars.size() && chars[i + 1] == '-' && !escaped[i + 1]) {
      if (chars[i + 2] < chars[i]) throw std::invalid_argument("peg: reversed range in character class");
      for (unsigned v = chars[i]; v <= chars[i + 2]; ++v) set.set(v);
      i += 2;
    } else {
      set.set(chars[i]);
    }
  }
  return set;
}

std::string classLabel(std::string_view spec) {
  std::string out = "[";
  for (char ch : spec) cutil::appendEscapedControl(out, ch);
  out += ']';
  return out;
}

struct CharInNode final : Node<Unit> {
  ByteSet set;
  std::string label;
  // A malformed spec throws from `parseClass`, so it shows when the grammar is built and not
  // during a parse.
  explicit CharInNode(std::string_view spec) : set(parseClass(spec)), label(classLabel(spec)) {}
  bool leadBytes(ByteFlags& out) const override {
    out |= set.bits;
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    f.bytes = set.bits;
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    if (c.pos < c.size && set.test(static_cast<unsigned char>(c.data[c.pos]))) {
      ++c.pos;
      return true;
    }
    return failTerminal(c, c.pos, this);
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

struct CharsWhileInNode final : Node<Unit> {
  ByteSet set;
  int min;
  std::string label;
  CharsWhileInNode(std::string_view spec, int m) : set(parseClass(spec)), min(m), label(classLabel(spec)) {}
  bool leadBytes(ByteFlags& out) const override {
    out |= set.bits;
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    f.bytes = set.bits;
    // With a minimum of zero the run may match nothing, and the bytes alone no longer decide
    // whether it fails.
    f.empty = min <= 0;
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    size_t p = c.pos;
    const char* const d = c.data;
    const size_t n = c.size;
    while (p < n && set.test(static_cast<unsigned char>(d[p]))) ++p;
    // A negative minimum counts as zero; cast directly it would become a huge `size_t` and every
    // run would be too short. `c.pos` has not moved yet, so a short run fails at its start.
    if (p - c.pos < static_cast<size_t>(min < 0 ? 0 : min)) return failTerminal(c, c.pos, this);
    c.pos = p;
    return true;
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

// `simple` uses these values as indexes into its node table, so the order here and there must
// match.
enum class Simple { AnyChar, Start, End, Pass, Fail, Cut };

struct SimpleNode final : Node<Unit> {
  Simple kind;
  explicit SimpleNode(Simple k) : kind(k) {}
  bool leadBytes(ByteFlags& out) const override {
    if (kind == Simple::AnyChar) out.set();
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    leadBytes(f.bytes);
    // `Fail` is missing on purpose from the kinds that may be empty: with no bytes either,
    // `failsAtStartOn` holds for every byte.
    f.empty = kind == Simple::Start || kind == Simple::End || kind == Simple::Pass || kind == Simple::Cut;
    f.commits = kind == Simple::Cut;
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    switch (kind) {
      case Simple::AnyChar:
        if (c.pos < c.size) {
          // Steps over a whole UTF-8 sequence; a malformed byte counts as one character of length
          // 1.
          size_t len = 1;
          decodeAt(c.data, c.size, c.pos, len);
          c.pos += len;
          return true;
        }
        break;
      case Simple::Start:
        if (c.pos == 0) return true;
        break;
      case Simple::End:
        if (c.pos == c.size) return true;
        break;
      case Simple::Pass:
        return true;
      case Simple::Fail:
        break;
      case Simple::Cut:
        // Only raises the flag. The sequence goes on as usual, and the flag matters when something
        // later fails.
        c.cut = true;
        return true;
    }
    return failTerminal(c, c.pos, this);
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override {
    switch (kind) {
      case Simple::AnyChar:
        out += "any-character";
        break;
      case Simple::Start:
        out += "start-of-input";
        break;
      case Simple::End:
        out += "end-of-input";
        break;
      case Simple::Pass:
        out += "Pass";
        break;
      case Simple::Fail:
        out += "fail";
        break;
      case Simple::Cut:
        break;
    }
  }
};

struct IndexNode final : Node<int32_t> {
  First first(FirstWalk&) const override {
    First f;
    f.empty = true;
    return f;
  }
  bool run(Ctx& c, int32_t* out) const override {
    // The offset is converted only when the caller wants the value.
    if (out != nullptr) *out = c.utf16At(c.pos);
    return true;
  }
  void describe(std::string&, peg::detail::Depth, bool&) const override {}
};

P<Unit> simple(Simple k) {
  // One shared node per kind: they hold no state.
  static const std::array<std::shared_ptr<const Node<Unit>>, 6> nodes = {
      std::make_shared<SimpleNode>(Simple::AnyChar), std::make_shared<SimpleNode>(Simple::Start),
      std::make_shared<SimpleNode>(Simple::End),     std::make_shared<SimpleNode>(Simple::Pass),
      std::make_shared<SimpleNode>(Simple::Fail),    std::make_shared<SimpleNode>(Simple::Cut)};
  return P<Unit>(nodes[static_cast<size_t>(k)]);
}

// Used for the quiet nesting failure and, unless the options supply their own `depthLabel`, for
// the traced one, so both read alike.
std::string depthLabel(int maxDepth) { return "nesting of at most " + std::to_string(maxDepth) + " levels"; }

}  // namespace
}  // namespace detail

// ---- factories -------------------------------------------------------------------

P<Unit> lit(std::string_view s) { return P<Unit>(std::make_shared<detail::LitNode>(s)); }
P<Unit> ilit(std::string_view s) { return P<Unit>(std::make_shared<detail::ILitNode>(s)); }
P<Unit> charIn(std::string_view spec) { return P<Unit>(std::make_shared<detail::CharInNode>(spec)); }
P<Unit> charsWhileIn(std::string_view spec, int min) {
  return P<Unit>(std::make_shared<detail::CharsWhileInNode>(spec, min));
}
P<Unit> anyChar() { return detail::simple(detail::Simple::AnyChar); }
P<Unit> start() { return detail::simple(detail::Simple::Start); }
P<Unit> end() { return detail::simple(detail::Simple::End); }
P<Unit> pass() { return detail::simple(detail::Simple::Pass); }
P<Unit> fail() { return detail::simple(detail::Simple::Fail); }
P<Unit> cut() { return detail::simple(detail::Simple::Cut); }
P<int32_t> index() {
  static const auto node = std::make_shared<const detail::IndexNode>();
  return P<int32_t>(node);
}

// ---- offsets ---------------------------------------------------------------------------

int32_t Ctx::utf16AtSlow(size_t bytePos) const {
  // Also keeps the read of `data[bytePos]` further down inside the text.
  if (bytePos >= size) return src->size16();
  // Tokens ask for offsets in text order, mostly a few bytes apart: walk on
  // from the previous answer instead of from a checkpoint.
  constexpr size_t kWalk = 256;
  // Walks forward from the cached pair, adding two units for a 4-byte character and one for any
  // other. From byte 0 in "a", a 4-byte character, "b", byte 5 gives 1 + 2 = 3. Byte 3 lies inside
  // the second character, so the walk stops at byte 1 and gives 1. Requests that go backwards or
  // further than `kWalk` take the conversion below.
  if (bytePos >= u16Byte && bytePos - u16Byte <= kWalk) {
    size_t p = u16Byte;
    int32_t u = u16Units;
    while (p < bytePos) {
      const auto b = static_cast<unsigned char>(data[p]);
      size_t len = 1;
      if (b >= 0x80) detail::decodeAt(data, size, p, len);
      if (p + len > bytePos) break;  // inside a character: that character's offset
      u += len == 4 ? 2 : 1;
      p += len;
    }
    // Stores where the walk stopped rather than `bytePos`, so the cache stays on a character
    // boundary.
    u16Byte = p;
    u16Units = u;
    return u;
  }
  const int32_t u = src->toUtf16(bytePos);
  // A position on a continuation byte is not cached: a later walk starting there would count the
  // rest of that character as separate units.
  if ((static_cast<unsigned char>(data[bytePos]) & 0xC0) != 0x80) {
    u16Byte = bytePos;
    u16Units = u;
  }
  return u;
}

// ---- failures ------------------------------------------------------------------------

void FailureBuilder::initCtx(Ctx& c, const core::SourceText& text, int maxDepth, UserCtx user, bool shortcuts,
                             detail::Verbose* v) {
  // The context only points into `text`, which must outlive it.
  c.data = text.view().data();
  c.size = text.byteSize();
  c.pos = 0;
  c.cut = false;
  c.depth = 0;
  c.maxDepth = maxDepth;
  c.shortcuts = shortcuts;
  c.src = &text;
  c.user_ = user;
  c.v = v;
  // `quick` then needs one comparison. With a bound of 1000, rules of 3 levels qualify at depth
  // 997 but not at 998; in a trace or with shortcuts off, the lowest int refuses every depth.
  c.quickBound = v == nullptr && shortcuts ? maxDepth : std::numeric_limits<int>::min();
  c.ascii = text.ascii();
  c.u16Byte = 0;
  c.u16Units = 0;
}

Failure FailureBuilder::make(const Ctx& c, std::shared_ptr<const core::SourceText> text,
                             std::shared_ptr<const detail::Rerun> rerun, const ParseOptions& opts,
                             bool depthExceeded) {
  Failure f;
  f.byteIndex_ = c.pos;
  // Has to come before `text` is moved into the failure, which leaves the pointer empty. The
  // options are copied one by one so that a trace can run after the caller's `ParseOptions` is
  // gone.
  f.index_ = text->toUtf16(c.pos);
  f.depthExceeded_ = depthExceeded;
  if (depthExceeded) f.label_ = detail::depthLabel(opts.maxDepth);
  f.text_ = std::move(text);
  f.rerun_ = std::move(rerun);
  f.user_ = opts.user;
  f.maxDepth_ = opts.maxDepth;
  f.shortcuts_ = opts.shortcuts;
  f.rerunScope_ = opts.rerunScope;
  f.depthLabel_ = opts.depthLabel;
  f.userHome_ = opts.userHome;
  return f;
}

namespace {

// Stands in for a failure that holds no text, such as a default-constructed one, so that the
// message functions still have something to render from.
const std::shared_ptr<const core::SourceText>& emptyText() {
  static const auto t = std::make_shared<const core::SourceText>();
  return t;
}

std::string foundLiteral(const core::SourceText& text, int32_t index16) {
  return cutil::literalize(text.substr16(index16, index16 + 10));
}

}  // namespace

std::string Failure::msg() const {
  const core::SourceText& t = text_ ? *text_ : *emptyText();
  return msg(prettyPosition(t, index_));
}

std::string Failure::msg(core::Position at) const {
  const core::SourceText& t = text_ ? *text_ : *emptyText();
  const std::string where = std::to_string(at.line) + ":" + std::to_string(at.col);
  if (label_.empty()) return "Position " + where + ", found " + foundLiteral(t, index_);
  return "Expected " + label_ + ":" + where + ", found " + foundLiteral(t, index_);
}

std::string Failure::toString() const { return "Parsed.Failure(" + msg() + ")"; }

// Each frame shows where its rule began, while the found text is taken at the failure offset.
std::string Failure::stackMsg() const {
  const core::SourceText& t = text_ ? *text_ : *emptyText();
  std::string out = "Expected ";
  out += cutil::join(stack_, " / ",
                     [&](const Frame& frame) { return frame.name + ':' + prettyIndex(t, frame.index); });
  out += ", found ";
  out += foundLiteral(t, index_);
  return out;
}

TracedFailure Failure::trace() const { return trace(user_); }

TracedFailure Failure::trace(UserCtx user) const {
  TracedFailure t;
  t.failure = *this;
  if (!rerun_ || !text_) return t;
  // Declared before `v` and `c`, so it is destroyed after them: objects the re-run kept in its
  // context are gone before the scope ends.
  const std::shared_ptr<void> scope = rerunScope_ ? rerunScope_() : nullptr;
  detail::Verbose v;
  v.traceIdx = byteIndex_;
  const std::string_view all = text_->view();
  // Searches from the byte before the failure, so a newline at the failure offset itself still
  // belongs to that line. In "ab", newline, "cd" a failure at 4 finds the newline at 2 and gives
  // `quickEnd` 3; a failure at 2 finds none and gives 0, which rules out shortcuts in the trace.
  const size_t nl = all.rfind('\n', byteIndex_ == 0 ? 0 : byteIndex_ - 1);
  v.quickEnd = byteIndex_ == 0 || nl == std::string_view::npos ? 0 : nl + 1;
  Ctx c;
  FailureBuilder::initCtx(c, *text_, maxDepth_, user, shortcuts_, &v);
  bool ok = false;
  bool depth = false;
  // Kept alive until the labels are rendered.
  std::unique_ptr<detail::LabelNode> depthNode;
  try {
    ok = rerun_->runQuietOrVerbose(c);
  } catch (const detail::DepthExceeded& e) {
    depth = true;
    // The exception skipped the usual failure reporting, so the position and the last parser are
    // set by hand, and the failure carries no stack of rules. The label joins the expected items
    // only if the bound was reached at the traced offset.
    c.pos = e.pos;
    depthNode =
        std::make_unique<detail::LabelNode>(depthLabel_ ? depthLabel_(c) : detail::depthLabel(maxDepth_));
    v.last = depthNode.get();
    v.stack.clear();
    if (e.pos == v.traceIdx) {
      v.terminals.push_back(depthNode.get());
      v.groups.push_back(depthNode.get());
    }
  }
  // The record is in attempt order and results list the most recent first, hence the reverse walk.
  // The stack is reversed below too, from innermost first to outermost first.
  for (auto it = v.terminals.rbegin(); it != v.terminals.rend(); ++it)
    t.terminals.push_back(detail::describeTop(*it));
  t.expectedBytes = v.expectedBytes;
  t.deepest = v.deepest;
  for (auto it = v.groups.rbegin(); it != v.groups.rend(); ++it) t.groups.push_back(detail::describeTop(*it));
  // A re-run that does not fail again (a grammar whose callbacks behave
  // differently the second time) keeps the first failure as it was.
  if (ok) return t;
  Failure f;
  f.byteIndex_ = c.pos;
  f.index_ = text_->toUtf16(c.pos);
  f.depthExceeded_ = depth;
  f.label_ = detail::describeTop(v.last);
  for (auto it = v.stack.rbegin(); it != v.stack.rend(); ++it)
    f.stack_.push_back(Frame{*it->first, text_->toUtf16(it->second)});
  f.text_ = text_;
  f.rerun_ = rerun_;
  f.user_ = user;
  f.userHome_ = userHome_;
  f.depthLabel_ = depthLabel_;
  f.maxDepth_ = maxDepth_;
  f.shortcuts_ = shortcuts_;
  t.failure = std::move(f);
  return t;
}

std::string TracedFailure::terminalsString() const { return renderLabelSet(terminals); }
std::string TracedFailure::groupsString() const { return renderLabelSet(groups); }
std::string TracedFailure::toString() const {
  return "TracedFailure(" + terminalsString() + "," + groupsString() + "," + failure.toString() + ")";
}

// ---- text helpers ----------------------------------------------------------------------

std::string prettyIndex(const core::SourceText& text, int32_t index16) {
  const core::Position p = prettyPosition(text, index16);
  return std::to_string(p.line) + ":" + std::to_string(p.col);
}

core::Position prettyPosition(const core::SourceText& text, int32_t index16) {
  const std::string_view s = text.view();
  const size_t b = text.toByte(index16);
  int32_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < b; ++i) {
    if (s[i] == '\n') {
      ++line;
      lineStart = i + 1;
    } else if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;  // the "\n" ends the line
      ++line;
      lineStart = i + 1;
    }
  }
  const int32_t col = core::utf16Length(s.substr(lineStart, b - lineStart)) + 1;
  return {line, col};
}

// Walks the input backwards to get attempt order, keeping the earliest of equal labels: b, a, b
// gives "(b | a)". A single distinct label has no parentheses.
std::string renderLabelSet(const std::vector<std::string>& mostRecentFirst) {
  std::vector<std::string> distinct;
  for (auto it = mostRecentFirst.rbegin(); it != mostRecentFirst.rend(); ++it)
    if (std::find(distinct.begin(), distinct.end(), *it) == distinct.end()) distinct.push_back(*it);
  if (distinct.size() == 1) return distinct[0];
  return '(' + cutil::join(distinct, " | ") + ')';
}

}  // namespace orvalin::peg
