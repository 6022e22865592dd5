#pragma once
// The parser-combinator engine that every grammar of the system runs on: the
// Orvalin grammar, the interface-header scanner and the unit-table scanner.
//
// Model
// -----
// A parser `P<T>` is an immutable, shared node graph that yields a value of
// type T. Build rules once (function-local statics or a long-lived grammar
// object) and run them many times, from any number of threads at once; a
// parse keeps all of its state in its own `Ctx`.
//
// Offsets. Input is UTF-8. Internally the engine walks bytes, but every index
// it hands to callers (the value of `index()`, `Result::index`,
// `Failure::index`, stack entries) counts UTF-16 code units, converted through
// `core::SourceText`. Captured text (`capture`) is the UTF-8 bytes themselves.
//
// Semantics (the contract the grammars rely on)
// - seq(a, b, ...): each item from where the previous ended; values of items of
//   type Unit drop out; one remaining value is yielded as is, several as a
//   std::tuple, none as Unit. Nested tuples are not flattened.
// - alt(a, b, ...): ordered choice. b is tried from the same start only when a
//   failed without passing a commit point; the first success wins. When all
//   fail uncommitted, the choice fails at its own start.
// - opt / rep: greedy, never give back. Each iteration starts with the commit
//   state cleared (an iteration below `min` keeps the enclosing one); an
//   iteration that fails uncommitted ends the repetition at that iteration's
//   start, before its separator; a committed failure is final. Afterwards the
//   commit state is the one before, or committed when a completed iteration
//   (or separator) passed a commit point. opt = repetition of at most one.
//   An iteration that consumes nothing (separator included) ends the
//   repetition after it, once `min` iterations are counted, so a repetition
//   can never loop forever.
// - cut(): commit point. A later failure in the same alternative of every
//   enclosing choice, and in the same iteration of every enclosing
//   repetition/option, is final; the parse fails where that failure happened.
// - ahead(p) / notAhead(p): consume nothing, restore the commit state whatever
//   happened inside, and record no expected items from inside.
// - Tokens fail at the offset where they were tried (so a token preceded by
//   whitespace fails after it); a choice at its start; `opaque(p, label)`
//   fails at its own start (also after a commit point inside, which stays in
//   force) and reports only `label` (plus items of tokens inside that failed
//   at that same start); a successful one changes nothing; `filter` fails at
//   its start with the item "filter".
// - Side effects in `map`/`flatMap` callbacks run when the item succeeds and are
//   never withdrawn; use the per-parse user context for accumulators.
// - Nesting bound: every `Rule`/`named` invocation, and every parser that a
//   `flatMap` callback hands out, is one level. Going past
//   `ParseOptions::maxDepth` ends the parse at once with a syntax failure whose
//   label is "nesting of at most N levels" (`Failure::depthExceeded()`), never
//   with a stack overflow.
//
// Implicit whitespace (header and unit scanners): `wseq(ws, a, b, ...)` and
// `rep(p, {.ws = ws})` run `ws` between items. When the next item succeeds
// without consuming anything, the whitespace before it is given back, except
// at the end of the text. A failing `ws` fails the sequence (it is committed
// when `ws` committed, e.g. an unterminated block comment).
//
// Failures. The first run is quiet: no expected items are gathered and
// `Failure::label()` is empty, so `Failure::msg()` reads
//   Position <line>:<col>, found "<up to 10 chars>"
// `Failure::trace()` re-runs the same rule over the same text verbosely and
// yields a `TracedFailure`: the terminal labels attempted at the failure index
// (most recently attempted first), the group labels, and a failure whose label
// is that of the parser that failed last, so its msg reads
//   Expected <label>:<line>:<col>, found "<up to 10 chars>"
// plus the stack of named rules the failure happened in (outermost first).
// A named rule, choice or too-short repetition that began and failed at the
// failure index with no commit point in force stands for everything inside
// it, in the group labels and as the parser that failed last.
// The re-run takes the quiet run's shortcuts (`shortcut`, `Ctx::quickBefore`)
// only for rules that stay on lines before the failure's line: those cannot
// record an expected item, and a later failure overtakes theirs, so the trace
// finds what the composed rules find.
// Label renderings: literals literalized ("mission", "\n"), character classes
// in brackets ([a-z], [ \t]), "filter", opaque labels and rule names as they
// are, "end-of-input", "start-of-input", "any-character", "Pass", "fail";
// composites: "a ~ b", "(a | b)", "x.?", "x.rep", "x.rep(1)", "&(x)", "!x"
// (unnamed structures are cut short with "..." so that a label stays small).
//
// Offsets in messages: lines end at "\n", "\r" or "\r\n"; columns and the
// ten characters after the failure count UTF-16 code units (a character that
// would be split is left out).
//
// Worked example: a tiny statement grammar.
//
//   using namespace orvalin::peg;
//   struct Acc { std::vector<std::string> calls; };   // per-parse accumulator
//   struct Tok { std::string pre; int32_t index = 0; std::string text; };
//
//   struct G {
//     P<Unit> ws = charsWhileIn(" \t\r\n", 0);
//     // A token: leading whitespace, start offset, the lexeme.
//     P<Tok> token(P<Unit> lexeme) const {
//       return map(seq(capture(ws), index(), capture(lexeme)),
//                  [](std::tuple<std::string, int32_t, std::string>&& t) {
//                    auto& [pre, at, text] = t;
//                    return Tok{std::move(pre), at, std::move(text)};
//                  });
//     }
//     P<Unit> idChar = charIn("a-zA-Z0-9_");
//     // A keyword: the word not followed by an identifier character.
//     P<Tok> kw(std::string_view w) const { return token(seq(lit(w), notAhead(idChar))); }
//     // An identifier under an opaque label (a completion label).
//     P<Tok> name = opaque(token(seq(charIn("a-zA-Z_"), charsWhileIn("a-zA-Z0-9_", 0))),
//                          "<:name");
//     Rule<std::string> call{"call"};      // named: shows in traces
//     Rule<std::string> assign{"assign"};
//     Rule<std::vector<std::string>> stmts{"statements"};
//     G() {
//       // "call" commits after its keyword: a bad argument list is final.
//       call = map(seq(kw("call"), cut(), name, token(lit("(")),
//                      rep(name, {.sep = drop(token(lit(",")))}), token(lit(")"))),
//                  [](auto&& t, Ctx& c) {
//                    c.user<Acc>().calls.push_back(std::get<1>(t).text);  // never withdrawn
//                    return std::get<1>(t).text;
//                  });
//       assign = map(seq(kw("set"), cut(), name, token(lit("=")), name),
//                    [](auto&& t) { return std::get<1>(t).text; });
//       stmts = map(seq(rep(alt<std::string>(call, assign)), drop(ws), end()),
//                   [](std::vector<std::string>&& v) { return v; });
//     }
//   };
//   static const G& grammar() { static const G g; return g; }
//
//   Acc acc;
//   auto r = parse("call f(a, b) set x = y", grammar().stmts, {.user = UserCtx::of(&acc)});
//   if (!r) {
//     std::string quiet = r.failure().msg();           // Position 1:8, found ...
//     TracedFailure t = r.failure().trace();           // expected items, stack
//   }

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/cutil/Text.h"
#include "core/source/Position.h"
#include "core/source/SourceText.h"

namespace orvalin::peg {

/// The value of parsers that yield nothing (literals, look-aheads, cut, ...).
struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

class Ctx;
template <class T> class P;
template <class T> class Rule;

/// The per-parse user context: a typed pointer handed to callbacks through
/// `Ctx::user<U>()`. The engine never owns or touches what it points to.
struct UserCtx {
  void* ptr = nullptr;
  const std::type_info* type = nullptr;
  template <class U> static UserCtx of(U* p) { return UserCtx{static_cast<void*>(p), &typeid(U)}; }
};

/// Default bound on rule nesting (Rule/named invocations on the stack).
inline constexpr int kDefaultMaxDepth = 1000;

struct ParseOptions {
  int maxDepth = kDefaultMaxDepth;
  UserCtx user{};
  /// false: every `shortcut` (and every grammar's own quiet-run shortcut) runs
  /// the composed rules instead, also in traces of the failure, so tests can
  /// compare the two.
  bool shortcuts = true;
  /// Called before each traced re-run of a failure; what it returns is held
  /// until the re-run ends (a grammar gives the values a re-run builds a
  /// home that goes with it).
  std::function<std::shared_ptr<void>()> rerunScope = nullptr;
  /// Names the nesting failure of a traced re-run from the state of the
  /// parse that reached the bound (what its rules had open), in place of
  /// "nesting of at most N levels"; the quiet run keeps that label.
  std::function<std::string(const Ctx&)> depthLabel = nullptr;
  /// Kept alive by the parse's failure for as long as it may re-run: what
  /// `user` points into.
  std::shared_ptr<void> userHome = nullptr;
};

namespace detail {

/// Byte values, one bit each: the analysis joins and copies sets hundreds of
/// thousands of times at start-up, and keeps one per rule.
using ByteFlags = std::bitset<256>;

/// What a parser may do before it has read a byte, worked out from its rules
/// (`NodeBase::first`), so that shortcuts need no hand-kept copy of it.
struct First {
  ByteFlags bytes{};     ///< the bytes a text it consumes can begin with
  bool empty = false;    ///< it may succeed having consumed nothing
  bool commits = false;  ///< it may pass a commit point before a byte
  bool acts = false;     ///< it may run a callback given the parse's context before a byte
  int levels = 0;        ///< rule levels it may nest before it has read a byte
  /// Nothing is known of it: any byte, any of the above, no bound on levels.
  static First unknown();
  /// Whether a text whose first byte is `b` lets it do nothing but fail at its start.
  bool failsAtStartOn(unsigned char b) const { return !empty && !commits && !acts && !bytes[b]; }
};
/// Rule levels of a parser whose nesting is not known.
inline constexpr int kUnknownLevels = 1 << 20;

/// How much more a label rendering may describe: how deep it may still go,
/// and how many nodes all of it may still visit (a wide unnamed grammar
/// would otherwise render into an enormous text).
struct Depth {
  int left = 0;
  int* budget = nullptr;
  Depth operator-(int k) const { return Depth{left - k, budget}; }
  friend bool operator<=(Depth d, int k) { return d.left <= k; }
};

struct NodeBase;
/// The state of one analysis of first bytes: the rules on the way, and the
/// answers for rules already analysed whose answer depends on the way there.
struct FirstWalk {
  /// Levels of the whole parser, not only of the way to its first byte.
  bool whole = false;
  std::vector<const NodeBase*> open;
  std::vector<std::pair<const NodeBase*, First>> done;
  /// The outermost index of `open` that the answer under way met again:
  /// an answer that met no rule outside its own is the same for every walk.
  /// Below zero: it met what no later walk would meet alike (an answer of
  /// `done`, a rule not yet defined).
  std::ptrdiff_t reaches = std::numeric_limits<std::ptrdiff_t>::max();
};

/// A rule's answers that hold for every walk, kept once known ([whole]):
/// without them each shortcut's analysis at start-up walks the shared rules
/// (blanks, comments, tokens) again.
struct FirstMemo {
  std::unique_ptr<First> known[2];
};

struct NodeBase {
  virtual ~NodeBase() = default;
  /// Appends the node's label for traced failure texts. `compound` is set when
  /// the text is a sequence that needs parentheses before a suffix.
  virtual void describe(std::string& out, Depth depth, bool& compound) const = 0;
  /// What the node may do before it reads a byte. A node that does not say
  /// stands for anything (`First::unknown`).
  virtual First first(FirstWalk& w) const;
  /// For a terminal that a trace records as an expected item: the bytes a
  /// text it matches can begin with (false for a label, which stands for
  /// the items inside it).
  virtual bool leadBytes(ByteFlags& out) const;
  /// Appends the keywords that every text it matches begins with, one of
  /// them; false where some text it matches begins otherwise.
  virtual bool leadingWords(std::vector<const std::string*>& out) const;
};

/// What `p` may do before it reads a byte.
First firstOf(const NodeBase* p);
/// The rule levels `p` may nest, wherever it stops (kUnknownLevels for a
/// recursive one).
int levelsOf(const NodeBase* p);
/// Adds to `acc` what `next` may do, when it runs after `acc` read nothing.
void thenFirst(First& acc, const First& next);
/// The choice of `a` and `b`.
void orFirst(First& acc, const First& next);

template <class T> struct Node : NodeBase {
  /// Runs at `c.pos`. On success the node has assigned `*out` (when out is not
  /// null) and `c.pos` is the end; on failure `c.pos` is the failure offset.
  virtual bool run(Ctx& c, T* out) const = 0;
};

/// A new index for `Ctx::local` (one per type asked for).
size_t newLocalSlot();
template <class U> size_t localSlot() {
  static const size_t slot = newLocalSlot();
  return slot;
}

/// Verbose-mode bookkeeping (the re-run of a failure only).
struct Verbose {
  size_t traceIdx = 0;
  /// Byte offset of the start of the line ("\n") holding traceIdx. Rules
  /// that try nothing past the end of a line before it cannot record
  /// anything there, so their shortcuts may stand in for them.
  size_t quickEnd = 0;
  std::vector<const NodeBase*> terminals;                    // attempt order
  std::vector<const NodeBase*> groups;                       // attempt order
  const NodeBase* last = nullptr;                            // parser that failed last
  std::vector<std::pair<const std::string*, size_t>> stack;  // innermost first
  int deepest = 0;                                           // the deepest rule nesting reached
  /// The first bytes of the terminals tried at traceIdx outside negative
  /// look-aheads (also those inside labels and positive look-aheads).
  ByteFlags expectedBytes{};
  int negativeLooks = 0;  // negative look-aheads running
};

}  // namespace detail

/// The state of one parse. Callbacks may read the input and position and reach
/// the user context; the remaining members are the engine's own.
class Ctx {
 public:
  /// The user context of this parse as a U; throws std::logic_error when the
  /// parse was given none or one of another type.
  /// The user context when it is of type U, else null.
  template <class U> U* userIf() const {
    if (user_.ptr == nullptr || user_.type == nullptr || *user_.type != typeid(U)) return nullptr;
    return static_cast<U*>(user_.ptr);
  }
  template <class U> U& user() const {
    if (user_.ptr == nullptr || user_.type == nullptr || *user_.type != typeid(U))
      throw std::logic_error("peg: parse has no user context of the requested type");
    return *static_cast<U*>(user_.ptr);
  }
  /// This parse's own object of type U, made on first use and dropped with
  /// the parse: where a grammar keeps what one parse works with.
  template <class U> U& local() const {
    const size_t i = detail::localSlot<U>();
    if (i < kNearLocals && nearLocals_[i] != nullptr) [[likely]]
      return *static_cast<U*>(nearLocals_[i]);
    return makeLocal<U>(i);
  }
  /// One pointer of this parse that its grammar types and sets itself
  /// (null at the start of every parse): the grammar's state asked for at
  /// nearly every offset, reached in one load.
  mutable void* grammarState = nullptr;
  std::string_view input() const { return std::string_view(data, size); }
  const core::SourceText& source() const { return *src; }
  /// Current offset in UTF-16 code units.
  int32_t index() const { return utf16At(pos); }
  /// The UTF-16 offset of a byte offset of this parse's text. Conversions that
  /// move forward a little from the previous one are incremental.
  int32_t utf16At(size_t bytePos) const {
    if (ascii) return static_cast<int32_t>(bytePos < size ? bytePos : size);
    return utf16AtSlow(bytePos);
  }
  size_t bytePos() const { return pos; }
  bool verbose() const { return v != nullptr; }
  /// True where a quiet-run shortcut may stand in for composed rules that
  /// nest at most `levels` rule levels: a quiet run with shortcuts on, far
  /// enough from the nesting bound that the composed rules could not reach it
  /// (so both fail at the same offset there too).
  bool quick(int levels) const { return depth + levels <= quickBound; }
  /// `quick`, and also true in a traced re-run for composed rules that try
  /// nothing past the end of the line ("\n") holding byte offset `reach`,
  /// when that line comes before the line of the traced failure: such rules
  /// record no expected item and their failures are overtaken by later ones,
  /// so the shortcut leaves every result of the trace as it was.
  bool quickBefore(int levels, size_t reach) const {
    return shortcuts && depth + levels <= maxDepth && (v == nullptr || reach < v->quickEnd);
  }
  /// True in a traced re-run where `quickBefore` may hold (saves computing
  /// the reach elsewhere).
  bool traceMayQuick(int levels) const {
    return v != nullptr && shortcuts && depth + levels <= maxDepth && v->quickEnd > 0;
  }

  // Engine state.
  const char* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool cut = false;
  int depth = 0;
  int maxDepth = kDefaultMaxDepth;
  bool shortcuts = true;
  const core::SourceText* src = nullptr;
  UserCtx user_{};
  detail::Verbose* v = nullptr;
  /// `quick` in one comparison, asked before nearly every token: maxDepth
  /// in a quiet run with shortcuts on, else below any depth. Set with `v`
  /// and `shortcuts` (FailureBuilder::initCtx).
  int quickBound = kDefaultMaxDepth;
  bool ascii = true;  // the text is ASCII: byte and UTF-16 offsets agree
  // Last UTF-16 conversion of a non-ASCII text (a character boundary).
  mutable size_t u16Byte = 0;
  mutable int32_t u16Units = 0;

 private:
  int32_t utf16AtSlow(size_t bytePos) const;
  template <class U> [[gnu::noinline]] U& makeLocal(size_t i) const {
    if (i >= locals_.size()) locals_.resize(i + 1);
    if (!locals_[i]) locals_[i] = std::make_shared<U>();
    if (i < kNearLocals) nearLocals_[i] = locals_[i].get();
    return *static_cast<U*>(locals_[i].get());
  }
  mutable std::vector<std::shared_ptr<void>> locals_;
  // The first locals again, reached in one load: some are asked for at
  // nearly every offset.
  static constexpr size_t kNearLocals = 8;
  mutable std::array<void*, kNearLocals> nearLocals_{};
};

/// A parser yielding T. Cheap to copy; empty when default-constructed.
template <class T> class P {
 public:
  using value_type = T;
  P() = default;
  explicit P(std::shared_ptr<const detail::Node<T>> n) : n_(std::move(n)) {}
  explicit operator bool() const { return n_ != nullptr; }
  const detail::Node<T>* node() const { return n_.get(); }
  const std::shared_ptr<const detail::Node<T>>& shared() const { return n_; }

 private:
  std::shared_ptr<const detail::Node<T>> n_;
};

// ---------------------------------------------------------------------------
// Terminals
// ---------------------------------------------------------------------------

/// The exact bytes of `s`. Label: s literalized ("\"abc\"").
P<Unit> lit(std::string_view s);
/// `s` ignoring ASCII letter case (other bytes compare exactly). Label as lit.
P<Unit> ilit(std::string_view s);
/// One ASCII character of a class: "a-zA-Z_" (ranges x-y; a '-' first or last
/// is literal; '\\' escapes the next character). Label "[<spec>]" with tab,
/// newline and carriage return written \t, \n, \r. Throws std::invalid_argument
/// for a non-ASCII spec.
P<Unit> charIn(std::string_view spec);
/// A run of at least `min` characters of the class. Label as charIn.
P<Unit> charsWhileIn(std::string_view spec, int min = 1);
/// One character (UTF-8 decoded code point) satisfying pred(char32_t).
template <class F> P<Unit> charPred(F pred, std::string label);
/// A run of at least `min` characters satisfying pred(char32_t). An empty label
/// renders as "chars-while(<pred>, min)".
template <class F> P<Unit> charsWhile(F pred, int min = 1, std::string label = {});
/// One character (a whole UTF-8 sequence). Label "any-character".
P<Unit> anyChar();
/// Offset 0 only. Label "start-of-input".
P<Unit> start();
/// The end of the text. Label "end-of-input".
P<Unit> end();
/// Always succeeds, consuming nothing. Label "Pass".
P<Unit> pass();
/// Always fails. Label "fail".
P<Unit> fail();
/// The commit point (see the header comment).
P<Unit> cut();
/// The current offset in UTF-16 code units (INDEX).
P<int32_t> index();
/// Yields a copy of v, consuming nothing.
template <class T> P<T> pure(T v);

/// Outcome of a hand-written scanner step (see `scan`).
struct ScanResult {
  enum Kind { Match, NoMatch, CommittedFail } kind = NoMatch;
  size_t pos = 0;  // byte offset: the end of the match, or where it failed
};
/// A hand-written lexical step: fn(std::string_view input, size_t bytePos) ->
/// ScanResult. A failure is reported at ScanResult::pos with `label` (already
/// rendered, e.g. "\"*/\""); CommittedFail also passes a commit point.
template <class F> P<Unit> scan(F fn, std::string label);

/// Outcome of a quiet-run shortcut step (see `shortcut`).
struct QuickResult {
  enum Kind { Match, NoMatch, Defer } kind = Defer;
  size_t pos = 0;  // byte offset: the end of the match, or where it failed
};
/// `composed`, taken in the quiet run by a hand-written step instead:
/// fn(std::string_view input, size_t bytePos, T* out) -> QuickResult. The step
/// must accept exactly what `composed` accepts, assign the same value (when
/// out is not null) and end, or fail where it fails; it may Defer to
/// `composed` for any text. `composed` must not commit or run callbacks, and
/// nest at most `levels` rule levels: the step is taken only where those
/// fit under the nesting bound. `composed` must try nothing past the end of
/// the line ("\n") holding the later of its start and the step's end (or
/// failure offset): a trace takes the step on the lines before the failure's
/// and runs `composed` from there on.
template <class T, class F> P<T> shortcut(P<T> composed, F fn, int levels);

// ---------------------------------------------------------------------------
// Combinators. Items may be P<T>, Rule<T>, or a string literal (taken as lit).
// ---------------------------------------------------------------------------

template <class... Items> auto seq(const Items&... items);
/// A sequence with `ws` run between items (implicit whitespace mode).
template <class... Items> auto wseq(const P<Unit>& ws, const Items&... items);
/// Ordered choice; every alternative yields T. alt<T>(...) names T explicitly.
template <class T = void, class... Items> auto alt(const Items&... items);
template <class T> P<T> operator|(const P<T>& a, const P<T>& b);

/// std::optional<T>, or Unit for a Unit item.
template <class Item> auto opt(const Item& item);

struct RepOpts {
  int min = 0;
  int max = -1;   // -1: unbounded
  P<Unit> sep{};  // separator between iterations
  P<Unit> ws{};   // implicit whitespace between items (and around sep)
};
/// std::vector<T>, or Unit for a Unit item.
template <class Item> auto rep(const Item& item, RepOpts o = {});
template <class Item> auto rep1(const Item& item, P<Unit> sep = {}) {
  return rep(item, RepOpts{1, -1, std::move(sep), {}});
}

template <class Item> P<Unit> ahead(const Item& item);     // &p
template <class Item> P<Unit> notAhead(const Item& item);  // !p
template <class Item> P<std::string> capture(const Item& item);
template <class Item> P<Unit> drop(const Item& item);

/// Value mapping. fn takes the value (or, for a tuple, its elements, or
/// nothing for Unit), optionally followed by Ctx&; a void fn yields Unit.
template <class Item, class F> auto map(const Item& item, F fn);
/// Condition on the value: pred(const T&) or pred(const T&, Ctx&). Fails at
/// the item's start with the label "filter".
template <class Item, class F> auto filter(const Item& item, F pred);
/// Runs the parser that fn(value[, Ctx&]) returns (a P<R>) after the item.
/// fn should hand out parsers built once (e.g. from a table), not new ones.
template <class Item, class F> auto flatMap(const Item& item, F fn);
/// The item under an opaque label (completion labels such as "<:unit").
template <class Item> auto opaque(const Item& item, std::string label);
/// The item as a named rule: its name appears in traces and group labels.
template <class Item> auto named(std::string name, const Item& item);

/// A rule that can be referred to before it is defined (recursion). A non-empty
/// name makes it a named rule. Not copyable; keep it alive (static or in a
/// grammar object) as long as parsers built from it are used. Its destructor
/// drops the body, breaking reference cycles of recursive grammars.
template <class T> class Rule {
 public:
  explicit Rule(std::string name = {});
  Rule(std::string name, P<T> body);
  Rule(const Rule&) = delete;
  Rule& operator=(const Rule&) = delete;
  ~Rule();
  /// Defines (or redefines, before any parse runs) the body.
  Rule& operator=(P<T> body);
  void define(P<T> body) { *this = std::move(body); }
  P<T> p() const;
  operator P<T>() const { return p(); }  // NOLINT: rules are used as parsers
  const std::string& name() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Running a parse
// ---------------------------------------------------------------------------

class TracedFailure;

/// One entry of the stack of named rules a failure happened in.
struct Frame {
  std::string name;
  int32_t index = 0;  // UTF-16 start offset of the rule
  bool operator==(const Frame&) const = default;
};

namespace detail {
struct Rerun;
}

/// A failed parse. Copyable; keeps the text alive for the re-run.
class Failure {
 public:
  /// Failure offset in UTF-16 code units.
  int32_t index() const { return index_; }
  size_t byteIndex() const { return byteIndex_; }
  /// The label of the parser that failed last: empty after a quiet run (except
  /// for a nesting failure), set in the failure of a trace.
  const std::string& label() const { return label_; }
  /// "Expected <label>:<line>:<col>, found <literal>" or, for an empty label,
  /// "Position <line>:<col>, found <literal>".
  std::string msg() const;
  /// msg() with the place written as `at`, for a caller that counts lines
  /// over more than the parsed text.
  std::string msg(core::Position at) const;
  /// "Parsed.Failure(" + msg() + ")".
  std::string toString() const;
  /// Named rules the failure happened in, outermost first (filled by a trace).
  const std::vector<Frame>& stack() const { return stack_; }
  /// "Expected " + stack as name:line:col joined by " / " + ", found " + literal.
  std::string stackMsg() const;
  bool depthExceeded() const { return depthExceeded_; }
  const core::SourceText& text() const { return *text_; }
  /// Re-runs the same rule over the same text with failure tracing on. The
  /// user context given to the first parse is used again unless another one is
  /// passed; it must be alive. Side effects happen again.
  TracedFailure trace() const;
  TracedFailure trace(UserCtx user) const;

 private:
  template <class T> friend class Result;
  friend struct detail::Rerun;
  friend class FailureBuilder;
  int32_t index_ = 0;
  size_t byteIndex_ = 0;
  std::string label_;
  std::vector<Frame> stack_;
  bool depthExceeded_ = false;
  std::shared_ptr<const core::SourceText> text_;
  std::shared_ptr<const detail::Rerun> rerun_;
  UserCtx user_{};
  int maxDepth_ = kDefaultMaxDepth;
  bool shortcuts_ = true;  // the trace takes shortcuts where the parse did
  std::function<std::shared_ptr<void>()> rerunScope_;
  std::function<std::string(const Ctx&)> depthLabel_;
  std::shared_ptr<void> userHome_;
};

/// The verbose re-run of a failure.
class TracedFailure {
 public:
  /// Terminal labels attempted at the failure index, most recent first
  /// (duplicates kept): literals, character classes, "filter", opaque labels.
  std::vector<std::string> terminals;
  /// Group labels at the failure index, most recent first.
  std::vector<std::string> groups;
  /// The failure of the traced run (its label and stack are set).
  Failure failure;
  /// The bytes that the terminals attempted at the failure index can begin
  /// with, also inside labels and positive look-aheads (not inside negative
  /// ones): what could have stood there.
  detail::ByteFlags expectedBytes{};
  /// The deepest rule nesting the re-run reached.
  int deepest = 0;

  /// A label set: its one label, or its distinct labels in attempt order
  /// joined by " | " inside parentheses.
  std::string terminalsString() const;
  std::string groupsString() const;
  /// "TracedFailure(" + terminals + "," + groups + "," + failure + ")".
  std::string toString() const;
};

template <class T> class Result {
 public:
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  /// The value of a success (precondition: ok()).
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }
  /// Success: the UTF-16 end offset; failure: the failure offset.
  int32_t index() const { return ok_ ? end16_ : failure_->index(); }
  /// Precondition: !ok().
  const Failure& failure() const { return *failure_; }

  // Built by parse().
  Result(T v, int32_t end16) : ok_(true), value_(std::move(v)), end16_(end16) {}
  explicit Result(Failure f) : ok_(false), failure_(std::move(f)) {}

 private:
  bool ok_ = false;
  T value_{};
  int32_t end16_ = 0;
  std::optional<Failure> failure_;
};

/// Runs `rule` from offset 0, quietly. The whole text need not be consumed;
/// end with `end()` for that.
template <class T>
Result<T> parse(std::shared_ptr<const core::SourceText> text, const P<T>& rule,
                const ParseOptions& opts = {});
template <class T> Result<T> parse(std::string_view text, const P<T>& rule, const ParseOptions& opts = {});
template <class T>
Result<T> parse(std::string_view text, const Rule<T>& rule, const ParseOptions& opts = {}) {
  return parse(text, rule.p(), opts);
}
template <class T>
Result<T> parse(std::shared_ptr<const core::SourceText> text, const Rule<T>& rule,
                const ParseOptions& opts = {}) {
  return parse(std::move(text), rule.p(), opts);
}

// ---------------------------------------------------------------------------
// Text helpers shared with the failure renderers
// ---------------------------------------------------------------------------

/// "<line>:<col>" of a UTF-16 offset, both from 1; lines end at "\n", "\r" or
/// "\r\n"; the column counts UTF-16 code units.
std::string prettyIndex(const core::SourceText& text, int32_t index16);
/// The line and column that prettyIndex writes.
core::Position prettyPosition(const core::SourceText& text, int32_t index16);
/// The label-set rendering of TracedFailure (input most recent first).
std::string renderLabelSet(const std::vector<std::string>& mostRecentFirst);

}  // namespace orvalin::peg

#include "core/parsing/peg/PegImpl.h"

// A grammar whose rule objects are seen by many files declares its rule
// types in its header, inside namespace orvalin, with
//   ORVALIN_PEG_EXTERN_RULE(T)
// and instantiates them in one of its .cpp files with
//   ORVALIN_PEG_INSTANTIATE_RULE(T)
// so that the other files do not each instantiate every rule type's
// constructor and node.
#define ORVALIN_PEG_EXTERN_RULE(...) extern template class peg::Rule<__VA_ARGS__>;
#define ORVALIN_PEG_INSTANTIATE_RULE(...) template class peg::Rule<__VA_ARGS__>;
