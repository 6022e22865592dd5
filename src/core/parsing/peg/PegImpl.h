#pragma once
// Template half of the engine; include "core/parsing/peg/Peg.h" instead.
// Every node obeys Node::run's contract; the verbose bookkeeping (c.v) runs
// only during the re-run of a failure.

#include <algorithm>
#include <array>
#include <span>

namespace orvalin::peg {

namespace detail {

// ---- failure bookkeeping -----------------------------------------------------

/// A fresh failure at `at`, produced by `n`: in a trace, `n` becomes the parser
/// that failed last and the stack of enclosing rules starts anew.
inline bool failAt(Ctx& c, size_t at, const NodeBase* n) {
  c.pos = at;
  if (c.v != nullptr) {
    c.v->last = n;
    c.v->stack.clear();
  }
  return false;
}

/// A token failed at `at`: its label is an expected item when `at` is the
/// traced failure offset.
inline bool failTerminal(Ctx& c, size_t at, const NodeBase* n) {
  failAt(c, at, n);
  if (c.v != nullptr && at == c.v->traceIdx) {
    c.v->terminals.push_back(n);
    c.v->groups.push_back(n);
    if (c.v->negativeLooks == 0) n->leadBytes(c.v->expectedBytes);
  }
  return false;
}

inline size_t groupMark(const Ctx& c) { return c.v != nullptr ? c.v->groups.size() : 0; }

/// A failed group parser that began and failed at the traced offset, with no
/// commit point in force, stands in the group labels for everything inside,
/// and is the parser that failed last.
inline void stompIfAt(Ctx& c, size_t mark, size_t start, const NodeBase* n) {
  if (c.v != nullptr && !c.cut && start == c.v->traceIdx && c.pos == c.v->traceIdx) {
    c.v->groups.resize(mark);
    c.v->groups.push_back(n);
    c.v->last = n;
  }
}

/// Thrown when the rule nesting bound is passed; caught by parse().
struct DepthExceeded {
  size_t pos;
};

/// The shared "filter" item.
const NodeBase* filterLabel();

/// Appends the description of n at a reduced depth ("..." past the bound).
void describeChild(const NodeBase* n, std::string& out, Depth depth, bool& compound);
/// Appends the description of n followed by a suffix such as ".?", with
/// parentheses around a compound description.
void describeSuffixed(const NodeBase* n, std::string& out, Depth depth, std::string_view suffix);

// What a sequence or a choice reports of itself depends only on its items, not
// on their value types: written once here instead of once per instance.
/// What the sequence of `items` may do before it reads a byte; `ws` (or null)
/// runs between items.
First seqFirst(FirstWalk& w, std::span<const NodeBase* const> items, const NodeBase* ws);
/// The keywords every text of the sequence of `items` begins with.
bool seqLeadingWords(std::span<const NodeBase* const> items, bool hasWs,
                     std::vector<const std::string*>& out);
/// "a ~ b ~ c": the items' descriptions, leaving out the empty ones.
void describeSeq(std::span<const NodeBase* const> items, std::string& out, Depth depth, bool& compound);
/// "(a | b)": the alternatives' descriptions, each once.
void describeChoice(std::span<const NodeBase* const> alts, std::string& out, Depth depth, bool& compound);

/// Decodes the UTF-8 character at pos (U+FFFD and length 1 for a bad byte).
char32_t decodeAt(const char* d, size_t size, size_t pos, size_t& len);

/// The first bytes of the characters `pred` accepts: the ASCII ones it
/// accepts, and every byte that can begin another character.
template <class F> void predBytes(const F& pred, ByteFlags& out) {
  for (unsigned b = 0; b < 0x80; ++b)
    if (pred(char32_t(b))) out.set(b);
  for (unsigned b = 0x80; b < 0x100; ++b) out.set(b);
}

/// `first` of a rule: its body one level deeper, analysed once; the answer
/// is kept in `memo` where it holds for every walk, else for this walk. A
/// rule met again on its own way reads no byte before it comes back, so
/// nothing is known of it.
First ruleFirst(FirstWalk& w, const NodeBase* rule, const NodeBase* body, FirstMemo& memo);

// ---- items -------------------------------------------------------------------

template <class X> struct AsP;
template <class T> struct AsP<P<T>> {
  using type = T;
  static P<T> get(const P<T>& p) { return p; }
};
template <class T> struct AsP<Rule<T>> {
  using type = T;
  static P<T> get(const Rule<T>& r) { return r.p(); }
};
template <size_t N> struct AsP<char[N]> {
  using type = Unit;
  static P<Unit> get(const char (&s)[N]) { return lit(std::string_view(s, N - 1)); }
};
template <> struct AsP<std::string_view> {
  using type = Unit;
  static P<Unit> get(std::string_view s) { return lit(s); }
};
template <> struct AsP<std::string> {
  using type = Unit;
  static P<Unit> get(const std::string& s) { return lit(s); }
};
template <> struct AsP<const char*> {
  using type = Unit;
  static P<Unit> get(const char* s) { return lit(s); }
};

template <class X> using ItemT = typename AsP<std::remove_cvref_t<X>>::type;
template <class X> P<ItemT<X>> asP(const X& x) {
  P<ItemT<X>> p = AsP<std::remove_cvref_t<X>>::get(x);
  if (!p) throw std::invalid_argument("peg: empty parser used as an item");
  return p;
}

template <class T> inline constexpr bool kIsUnit = std::is_same_v<T, Unit>;

// ---- sequence result types -------------------------------------------------

template <class... Ts> struct TypeList {};
template <class Acc, class... Ts> struct DropUnits;
template <class... Acc> struct DropUnits<TypeList<Acc...>> { using type = TypeList<Acc...>; };
template <class... Acc, class T, class... Ts> struct DropUnits<TypeList<Acc...>, T, Ts...> {
  using type = typename std::conditional_t<kIsUnit<T>, DropUnits<TypeList<Acc...>, Ts...>,
                                           DropUnits<TypeList<Acc..., T>, Ts...>>::type;
};
template <class L> struct Collapse;
template <> struct Collapse<TypeList<>> { using type = Unit; };
template <class T> struct Collapse<TypeList<T>> { using type = T; };
template <class A, class B, class... R> struct Collapse<TypeList<A, B, R...>> {
  using type = std::tuple<A, B, R...>;
};
template <class... Ts> using SeqOut = typename Collapse<typename DropUnits<TypeList<>, Ts...>::type>::type;

template <class... Ts> constexpr size_t valueCount() { return ((kIsUnit<Ts> ? 0 : 1) + ... + 0); }
template <size_t I, class... Ts> constexpr size_t slotOf() {
  constexpr bool unit[] = {kIsUnit<Ts>...};
  size_t n = 0;
  for (size_t k = 0; k < I; ++k)
    if (!unit[k]) ++n;
  return n;
}

template <class Out, class... Ts> struct SeqNode final : Node<Out> {
  std::tuple<P<Ts>...> kids;
  P<Unit> ws;
  static constexpr size_t kValues = valueCount<Ts...>();

  /// Items that are the commit point: set in place instead of run.
  std::array<bool, sizeof...(Ts)> isCut{};

  SeqNode(P<Unit> w, P<Ts>... k) : kids(std::move(k)...), ws(std::move(w)) {
    const void* const commit = cut().node();
    std::apply(
        [&](const auto&... kid) {
          size_t i = 0;
          ((isCut[i++] = static_cast<const void*>(kid.node()) == commit), ...);
        },
        kids);
  }

  template <size_t I> auto slot(Out* out) const {
    using T = std::tuple_element_t<I, std::tuple<Ts...>>;
    if constexpr (kIsUnit<T>) {
      return static_cast<Unit*>(nullptr);
    } else if constexpr (kValues == 1) {
      return out;
    } else {
      return out != nullptr ? &std::get<slotOf<I, Ts...>()>(*out) : static_cast<T*>(nullptr);
    }
  }

  // One item; inlined into `run`, so that a sequence is one straight run of
  // calls instead of a call per item.
  template <size_t I> [[gnu::always_inline]] inline bool step(Ctx& c, Out* out, size_t& postPrev) const {
    if constexpr (I > 0) {
      if (ws) {
        postPrev = c.pos;
        if (!ws.node()->run(c, nullptr)) return false;
      }
    }
    const size_t pre = c.pos;
    if (isCut[I]) {
      c.cut = true;
    } else if (!std::get<I>(kids).node()->run(c, slot<I>(out))) {
      return false;
    }
    if constexpr (I > 0) {
      // Whitespace before an item that matched nothing is given back.
      if (ws && c.pos == pre && c.pos < c.size) c.pos = postPrev;
    }
    return true;
  }

  template <size_t... I> bool steps(Ctx& c, Out* out, std::index_sequence<I...>) const {
    size_t postPrev = c.pos;
    return (step<I>(c, out, postPrev) && ...);
  }

  bool run(Ctx& c, Out* out) const override { return steps(c, out, std::index_sequence_for<Ts...>{}); }

  /// The items as the analyses see them.
  std::array<const NodeBase*, sizeof...(Ts)> items() const {
    return std::apply(
        [](const auto&... kid) { return std::array<const NodeBase*, sizeof...(Ts)>{kid.node()...}; }, kids);
  }

  First first(FirstWalk& w) const override { return seqFirst(w, items(), ws.node()); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return seqLeadingWords(items(), static_cast<bool>(ws), out);
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    describeSeq(items(), out, depth, compound);
  }
};

template <class T> struct AltNode final : Node<T> {
  std::vector<P<T>> alts;
  explicit AltNode(std::vector<P<T>> a) : alts(std::move(a)) {}

  First first(FirstWalk& w) const override {
    First acc;
    for (const P<T>& a : alts) orFirst(acc, a.node()->first(w));
    return acc;
  }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    for (const P<T>& a : alts)
      if (!a.node()->leadingWords(out)) return false;
    return !alts.empty();
  }

  bool run(Ctx& c, T* out) const override {
    const size_t start = c.pos;
    const bool oldCut = c.cut;
    const size_t mark = groupMark(c);
    for (const P<T>& a : alts) {
      c.cut = false;
      if (a.node()->run(c, out)) {
        c.cut = c.cut || oldCut;
        return true;
      }
      if (c.cut) return false;  // committed: final
      c.pos = start;
    }
    c.cut = oldCut;
    if (c.v != nullptr) failedInTrace(c, start, mark);
    return false;
  }
  /// The failure bookkeeping of a trace: out of line, so that the quiet
  /// run's path stays short.
  [[gnu::noinline]] void failedInTrace(Ctx& c, size_t start, size_t mark) const {
    failAt(c, start, this);
    stompIfAt(c, mark, start, this);
  }

  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    std::vector<const NodeBase*> nodes;
    nodes.reserve(alts.size());
    for (const P<T>& a : alts) nodes.push_back(a.node());
    describeChoice(nodes, out, depth, compound);
  }
};

template <class T> using OptOut = std::conditional_t<kIsUnit<T>, Unit, std::optional<T>>;
template <class T> using RepOut = std::conditional_t<kIsUnit<T>, Unit, std::vector<T>>;

template <class T> struct OptNode final : Node<OptOut<T>> {
  P<T> item;
  explicit OptNode(P<T> i) : item(std::move(i)) {}

  First first(FirstWalk& w) const override {
    First f = item.node()->first(w);
    f.empty = true;
    return f;
  }

  bool run(Ctx& c, OptOut<T>* out) const override {
    const size_t start = c.pos;
    const bool oldCut = c.cut;
    c.cut = false;
    bool ok;
    if constexpr (kIsUnit<T>) {
      ok = item.node()->run(c, nullptr);
    } else if (out != nullptr) {
      out->emplace();
      ok = item.node()->run(c, &**out);
    } else {
      ok = item.node()->run(c, nullptr);
    }
    if (ok) {
      c.cut = c.cut || oldCut;
      return true;
    }
    if (c.cut) return false;
    c.pos = start;
    c.cut = oldCut;
    if constexpr (!kIsUnit<T>) {
      if (out != nullptr) out->reset();
    }
    return true;
  }

  void describe(std::string& out, peg::detail::Depth depth, bool&) const override {
    describeSuffixed(item.node(), out, depth, ".?");
  }
};

/// Where a repetition gathers its values before they go into a vector of
/// exactly their number: one allocation per repetition instead of one per
/// doubling, and no unused capacity kept in the tree. One buffer per nesting
/// level of repetitions of one value type in one parse (`Ctx::local`).
template <class T> struct RepScratch {
  std::deque<std::vector<T>> levels;  // a deque: deeper levels leave the outer ones in place
  size_t depth = 0;
};
template <class T> struct RepScratchLevel {
  RepScratch<T>& s;
  std::vector<T>& buf;
  explicit RepScratchLevel(RepScratch<T>& sc)
      : s(sc), buf(sc.depth < sc.levels.size() ? sc.levels[sc.depth] : sc.levels.emplace_back()) {
    ++s.depth;
    buf.clear();
  }
  ~RepScratchLevel() {
    // A buffer that grew large once is not kept for the rest of the process.
    if (buf.capacity() > 4096) {
      std::vector<T>().swap(buf);
    } else {
      buf.clear();
    }
    --s.depth;
  }
  RepScratchLevel(const RepScratchLevel&) = delete;
  RepScratchLevel& operator=(const RepScratchLevel&) = delete;
  /// The values gathered, moved into `out`.
  void moveTo(std::vector<T>& out) {
    out.assign(std::make_move_iterator(buf.begin()), std::make_move_iterator(buf.end()));
  }
};

template <class T> struct RepNode final : Node<RepOut<T>> {
  P<T> item;
  int min;
  int max;
  P<Unit> sep;
  P<Unit> ws;
  std::string suffix;

  RepNode(P<T> i, RepOpts o)
      : item(std::move(i)), min(o.min), max(o.max), sep(std::move(o.sep)), ws(std::move(o.ws)) {
    suffix = min > 0 ? ".rep(" + std::to_string(min) + ")" : ".rep";
  }

  First first(FirstWalk& w) const override {
    First f = item.node()->first(w);
    if (w.whole) {
      if (sep) f.levels = std::max(f.levels, sep.node()->first(w).levels);
      if (ws) f.levels = std::max(f.levels, ws.node()->first(w).levels);
    }
    if (min == 0) f.empty = true;
    return f;
  }

  // Runs the whitespace parser; false (with c.cut telling whether it was
  // committed) when it fails.
  bool skipWs(Ctx& c) const {
    c.cut = false;
    return ws.node()->run(c, nullptr);
  }

  bool run(Ctx& c, RepOut<T>* out) const override {
    if constexpr (!kIsUnit<T>) {
      if (out != nullptr) {
        out->clear();
        RepScratchLevel<T> level(c.local<RepScratch<T>>());
        if (!runInto(c, &level.buf)) return false;
        level.moveTo(*out);
        return true;
      }
    }
    return runInto(c, nullptr);
  }

  /// The repetition, its values (when `out` is not null) appended to `out`.
  bool runInto(Ctx& c, RepOut<T>* out) const {
    const size_t start = c.pos;
    const bool outerCut = c.cut;
    const size_t mark = groupMark(c);
    bool anyCut = false;
    int count = 0;
    size_t iterStart = start;  // end of the last item: where an ending repetition stops
    size_t wsFrom = start;     // where the whitespace before the current item began
    for (;;) {
      bool precut = false;
      if (count > 0) {
        if (ws && !skipWs(c)) {
          if (c.cut) return false;
          break;
        }
        if (sep) {
          c.cut = false;
          const size_t preSep = c.pos;
          if (!sep.node()->run(c, nullptr)) {
            if (c.cut) return false;
            break;
          }
          precut = c.cut;
          if (ws) {
            // A separator that matched nothing gives back the whitespace before it.
            if (c.pos == preSep && c.pos < c.size) c.pos = iterStart;
            const size_t postSep = c.pos;
            if (!skipWs(c)) {
              if (c.cut) return false;
              break;
            }
            wsFrom = postSep;
          }
        } else {
          wsFrom = iterStart;
        }
      }
      c.cut = precut || (count < min && outerCut);
      const size_t itemStart = c.pos;
      bool ok;
      if constexpr (kIsUnit<T>) {
        ok = item.node()->run(c, nullptr);
      } else if (out != nullptr) {
        T v{};
        ok = item.node()->run(c, &v);
        if (ok) out->push_back(std::move(v));
      } else {
        ok = item.node()->run(c, nullptr);
      }
      if (!ok) {
        if (c.cut) return false;
        break;
      }
      anyCut = anyCut || c.cut;
      ++count;
      // Whitespace before an item that matched nothing is given back.
      if (ws && count > 1 && c.pos == itemStart && c.pos < c.size) c.pos = wsFrom;
      const bool progressed = c.pos != iterStart;
      iterStart = c.pos;
      // An iteration that consumed nothing would match forever; below the
      // minimum it is counted until the minimum is reached.
      if ((!progressed && count >= min) || count == max) {
        c.cut = outerCut || anyCut;
        return true;
      }
    }
    c.pos = iterStart;
    c.cut = outerCut || anyCut;
    if (count < min) {
      stompIfAt(c, mark, start, this);
      return false;
    }
    return true;
  }

  void describe(std::string& out, peg::detail::Depth depth, bool&) const override {
    describeSuffixed(item.node(), out, depth, suffix);
  }
};

template <class T, bool Negative> struct LookNode final : Node<Unit> {
  P<T> item;
  explicit LookNode(P<T> i) : item(std::move(i)) {}

  First first(FirstWalk& w) const override {
    // Consumes nothing and restores the commit state; callbacks inside run.
    const First inner = item.node()->first(w);
    First f;
    f.empty = true;
    f.acts = inner.acts;
    f.levels = inner.levels;
    return f;
  }

  bool run(Ctx& c, Unit*) const override {
    const size_t start = c.pos;
    const bool oldCut = c.cut;
    const size_t tmark = c.v != nullptr ? c.v->terminals.size() : 0;
    const size_t mark = groupMark(c);
    if (Negative && c.v != nullptr) ++c.v->negativeLooks;
    const bool matched = item.node()->run(c, nullptr);
    if (Negative && c.v != nullptr) --c.v->negativeLooks;
    c.pos = start;
    c.cut = oldCut;
    if (c.v != nullptr) {
      // Nothing inside a look-ahead is an expected item.
      c.v->terminals.resize(tmark);
      c.v->groups.resize(mark);
    }
    if (matched != Negative) return true;
    failAt(c, start, this);
    if (c.v != nullptr && !c.cut && start == c.v->traceIdx) c.v->groups.push_back(this);
    return false;
  }

  void describe(std::string& out, peg::detail::Depth depth, bool&) const override {
    bool inner = false;
    if (Negative) {
      out += '!';
      describeChild(item.node(), out, depth, inner);
    } else {
      out += "&(";
      describeChild(item.node(), out, depth, inner);
      out += ')';
    }
  }
};

template <class T> struct CaptureNode final : Node<std::string> {
  P<T> item;
  explicit CaptureNode(P<T> i) : item(std::move(i)) {}
  First first(FirstWalk& w) const override { return item.node()->first(w); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return item.node()->leadingWords(out);
  }
  bool run(Ctx& c, std::string* out) const override {
    const size_t start = c.pos;
    if (!item.node()->run(c, nullptr)) return false;
    if (out != nullptr) out->assign(c.data + start, c.pos - start);
    return true;
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    describeChild(item.node(), out, depth, compound);
  }
};

template <class T> struct DropNode final : Node<Unit> {
  P<T> item;
  explicit DropNode(P<T> i) : item(std::move(i)) {}
  First first(FirstWalk& w) const override { return item.node()->first(w); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return item.node()->leadingWords(out);
  }
  bool run(Ctx& c, Unit*) const override { return item.node()->run(c, nullptr); }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    describeChild(item.node(), out, depth, compound);
  }
};

template <class A> struct IsTuple : std::false_type {};
template <class... Ts> struct IsTuple<std::tuple<Ts...>> : std::true_type {};

// Calls a value callback: fn(value[, ctx]), fn(elements...[, ctx]) for a tuple,
// fn([ctx]) for Unit.
template <class F, class A> decltype(auto) invokeWith(const F& fn, A&& a, Ctx& c) {
  using D = std::remove_cvref_t<A>;
  if constexpr (kIsUnit<D>) {
    if constexpr (std::is_invocable_v<const F&, Ctx&>) {
      return fn(c);
    } else {
      return fn();
    }
  } else if constexpr (std::is_invocable_v<const F&, A&&, Ctx&>) {
    return fn(std::forward<A>(a), c);
  } else if constexpr (std::is_invocable_v<const F&, A&&>) {
    return fn(std::forward<A>(a));
  } else {
    static_assert(IsTuple<D>::value, "peg: callback does not accept the parser's value");
    return std::apply(
        [&](auto&&... xs) -> decltype(auto) {
          if constexpr (std::is_invocable_v<const F&, decltype(xs)..., Ctx&>) {
            return fn(std::forward<decltype(xs)>(xs)..., c);
          } else {
            return fn(std::forward<decltype(xs)>(xs)...);
          }
        },
        std::forward<A>(a));
  }
}

/// Whether `invokeWith` hands the callback the context.
template <class F, class A> constexpr bool takesCtx() {
  if constexpr (kIsUnit<A>) {
    return std::is_invocable_v<const F&, Ctx&>;
  } else if constexpr (std::is_invocable_v<const F&, A&&, Ctx&>) {
    return true;
  } else if constexpr (std::is_invocable_v<const F&, A&&>) {
    return false;
  } else {
    return []<class... Xs>(std::tuple<Xs...>*) {
      return std::is_invocable_v<const F&, Xs&&..., Ctx&>;
    }(static_cast<A*>(nullptr));
  }
}
template <class F, class A> inline constexpr bool kTakesCtx = takesCtx<F, A>();

template <class F, class A>
using CallResult = decltype(invokeWith(std::declval<const F&>(), std::declval<A&&>(), std::declval<Ctx&>()));
template <class F, class A>
using MapOut =
    std::conditional_t<std::is_void_v<CallResult<F, A>>, Unit, std::remove_cvref_t<CallResult<F, A>>>;

template <class A, class R, class F> struct MapNode final : Node<R> {
  P<A> item;
  F fn;
  MapNode(P<A> i, F f) : item(std::move(i)), fn(std::move(f)) {}
  First first(FirstWalk& w) const override {
    First f = item.node()->first(w);
    // A callback given the context may leave something behind.
    if (f.empty && kTakesCtx<F, A>) f.acts = true;
    return f;
  }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return item.node()->leadingWords(out);
  }
  bool run(Ctx& c, R* out) const override {
    A a{};
    if (!item.node()->run(c, &a)) return false;
    if constexpr (std::is_void_v<CallResult<F, A>>) {
      invokeWith(fn, std::move(a), c);
    } else if (out != nullptr) {
      *out = invokeWith(fn, std::move(a), c);
    } else {
      (void)invokeWith(fn, std::move(a), c);
    }
    return true;
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    describeChild(item.node(), out, depth, compound);
  }
};

template <class T, class F> struct FilterNode final : Node<T> {
  P<T> item;
  F pred;
  FilterNode(P<T> i, F p) : item(std::move(i)), pred(std::move(p)) {}
  First first(FirstWalk& w) const override { return item.node()->first(w); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return item.node()->leadingWords(out);
  }
  bool run(Ctx& c, T* out) const override {
    const size_t start = c.pos;
    T v{};
    if (!item.node()->run(c, &v)) return false;
    bool keep;
    if constexpr (std::is_invocable_v<const F&, const T&, Ctx&>) {
      keep = pred(static_cast<const T&>(v), c);
    } else {
      keep = pred(static_cast<const T&>(v));
    }
    if (!keep) return failTerminal(c, start, filterLabel());
    if (out != nullptr) *out = std::move(v);
    return true;
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    describeChild(item.node(), out, depth, compound);
  }
};

template <class A, class R, class F> struct FlatMapNode final : Node<R> {
  P<A> item;
  F fn;
  FlatMapNode(P<A> i, F f) : item(std::move(i)), fn(std::move(f)) {}
  First first(FirstWalk& w) const override {
    // What the callback hands out is known only when it runs.
    First f = item.node()->first(w);
    return f.empty ? First::unknown() : f;
  }
  bool run(Ctx& c, R* out) const override {
    A a{};
    if (!item.node()->run(c, &a)) return false;
    // Bound by reference: a callback handing out a stored parser costs no
    // reference-count traffic.
    auto&& next = invokeWith(fn, std::move(a), c);
    if (!next) throw std::logic_error("peg: flatMap callback returned an empty parser");
    // A callback may hand out parsers that lead back here: count it as a level.
    if (++c.depth > c.maxDepth) throw DepthExceeded{c.pos};
    if (c.v != nullptr) c.v->deepest = std::max(c.v->deepest, c.depth);
    const bool ok = next.node()->run(c, out);
    --c.depth;
    return ok;
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    describeChild(item.node(), out, depth, compound);
  }
};

/// Bookkeeping of an opaque label around an item (also for labels built
/// outside the engine): take the mark at the item's start, run the item, then
/// call endLabelled with the item's outcome.
struct LabelMark {
  size_t start = 0;
  size_t terminals = 0;
  size_t groups = 0;
};
inline LabelMark labelMark(const Ctx& c) {
  return LabelMark{c.pos, c.v != nullptr ? c.v->terminals.size() : 0, groupMark(c)};
}
/// A success keeps its end; a failure goes back to the start and fails there
/// with `label` (only looked at in a trace, may be null in a quiet run). The
/// label stands in for the items inside that failed further on; those that
/// failed at its own start stay beside it.
inline bool endLabelled(Ctx& c, const LabelMark& m, bool ok, const NodeBase* label) {
  if (c.v != nullptr) c.v->groups.resize(m.groups);
  if (ok) return true;
  if (c.v == nullptr) {
    c.pos = m.start;
    return false;
  }
  if (m.start != c.v->traceIdx) c.v->terminals.resize(m.terminals);
  return failTerminal(c, m.start, label);
}

template <class T> struct OpaqueNode final : Node<T> {
  P<T> item;
  std::string label;
  OpaqueNode(P<T> i, std::string l) : item(std::move(i)), label(std::move(l)) {}
  First first(FirstWalk& w) const override { return item.node()->first(w); }
  bool run(Ctx& c, T* out) const override {
    if (c.v == nullptr) {
      // The quiet run: a failure goes back to the start.
      const size_t start = c.pos;
      if (item.node()->run(c, out)) return true;
      c.pos = start;
      return false;
    }
    const LabelMark m = labelMark(c);
    return endLabelled(c, m, item.node()->run(c, out), this);
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

/// Throws for a rule run before its body was defined, else for a rule past
/// the nesting bound. Out of line: rules run at nearly every offset.
[[noreturn, gnu::cold, gnu::noinline]] void refuse(const Ctx& c, const std::string& rule, bool undefined);

/// Named rules (named(), Rule) and unnamed forward references (Rule).
template <class T> struct RuleNode final : Node<T> {
  std::string name;
  P<T> body;
  mutable FirstMemo memo;
  explicit RuleNode(std::string n, P<T> b = {}) : name(std::move(n)), body(std::move(b)) {}
  First first(FirstWalk& w) const override { return ruleFirst(w, this, body.node(), memo); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return body && body.node()->leadingWords(out);
  }
  bool run(Ctx& c, T* out) const override {
    if (c.v == nullptr && c.depth < c.maxDepth && body) [[likely]] {
      // The quiet run: only the nesting count.
      ++c.depth;
      const bool ok = body.node()->run(c, out);
      --c.depth;
      return ok;
    }
    return runChecked(c, out);
  }
  /// `run` past the nesting bound, before the body is defined, or in a
  /// trace: out of line, so that the quiet run's path stays short.
  [[gnu::noinline]] bool runChecked(Ctx& c, T* out) const {
    if (++c.depth > c.maxDepth || !body) [[unlikely]]
      refuse(c, name, !body);
    if (c.v == nullptr) {
      const bool ok = body.node()->run(c, out);
      --c.depth;
      return ok;
    }
    c.v->deepest = std::max(c.v->deepest, c.depth);
    const size_t start = c.pos;
    const size_t mark = groupMark(c);
    const bool ok = body.node()->run(c, out);
    --c.depth;
    if (!ok && !name.empty()) {
      stompIfAt(c, mark, start, this);
      c.v->stack.emplace_back(&name, start);
    }
    return ok;
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    if (!name.empty()) {
      out += name;
    } else if (body) {
      describeChild(body.node(), out, depth, compound);
    }
  }
};

// ---- template terminals ------------------------------------------------------

template <class F> struct CharPredNode final : Node<Unit> {
  F pred;
  std::string label;
  CharPredNode(F p, std::string l) : pred(std::move(p)), label(std::move(l)) {}
  bool leadBytes(ByteFlags& out) const override {
    predBytes(pred, out);
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    predBytes(pred, f.bytes);
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    if (c.pos < c.size) {
      size_t len = 1;
      const char32_t ch = decodeAt(c.data, c.size, c.pos, len);
      if (pred(ch)) {
        c.pos += len;
        return true;
      }
    }
    return failTerminal(c, c.pos, this);
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

template <class F> struct CharsWhileNode final : Node<Unit> {
  F pred;
  int min;
  std::string label;
  CharsWhileNode(F p, int m, std::string l) : pred(std::move(p)), min(m), label(std::move(l)) {}
  bool leadBytes(ByteFlags& out) const override {
    predBytes(pred, out);
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    predBytes(pred, f.bytes);
    f.empty = min <= 0;
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    const size_t start = c.pos;
    size_t p = start;
    int n = 0;
    while (p < c.size) {
      size_t len = 1;
      const auto b = static_cast<unsigned char>(c.data[p]);
      const char32_t ch = b < 0x80 ? char32_t(b) : decodeAt(c.data, c.size, p, len);
      if (!pred(ch)) break;
      p += len;
      ++n;
    }
    if (n < min) return failTerminal(c, start, this);
    c.pos = p;
    return true;
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

template <class T> struct PureNode final : Node<T> {
  T value;
  explicit PureNode(T v) : value(std::move(v)) {}
  First first(FirstWalk&) const override {
    First f;
    f.empty = true;
    return f;
  }
  bool run(Ctx&, T* out) const override {
    if (out != nullptr) *out = value;
    return true;
  }
  void describe(std::string&, peg::detail::Depth, bool&) const override {}
};

template <class F> struct ScanNode final : Node<Unit> {
  F fn;
  std::string label;
  ScanNode(F f, std::string l) : fn(std::move(f)), label(std::move(l)) {}
  // A hand-written step may read anything, commit, or match nothing.
  bool leadBytes(ByteFlags& out) const override {
    out.set();
    return true;
  }
  First first(FirstWalk&) const override {
    First f = First::unknown();
    f.acts = false;
    f.levels = 0;
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    const ScanResult r = fn(std::string_view(c.data, c.size), c.pos);
    if (r.pos > c.size || (r.kind == ScanResult::Match && r.pos < c.pos))
      throw std::logic_error("peg: scan step '" + label + "' returned an offset out of range");
    switch (r.kind) {
      case ScanResult::Match:
        c.pos = r.pos;
        return true;
      case ScanResult::CommittedFail:
        c.cut = true;
        return failTerminal(c, r.pos, this);
      case ScanResult::NoMatch:
        break;
    }
    return failTerminal(c, r.pos, this);
  }
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

template <class T, class F> struct QuickNode final : Node<T> {
  P<T> composed;
  F fn;
  int levels;
  QuickNode(P<T> p, F f, int l) : composed(std::move(p)), fn(std::move(f)), levels(l) {}
  First first(FirstWalk& w) const override { return composed.node()->first(w); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return composed.node()->leadingWords(out);
  }
  bool run(Ctx& c, T* out) const override {
    if (c.quick(levels)) {
      const QuickResult r = fn(std::string_view(c.data, c.size), c.pos, out);
      if (r.kind != QuickResult::Defer) {
        c.pos = r.pos;
        return r.kind == QuickResult::Match;
      }
    } else if (c.traceMayQuick(levels)) {
      // A trace: the step stands in where `composed` stays on earlier lines.
      T v{};
      const QuickResult r = fn(std::string_view(c.data, c.size), c.pos, out != nullptr ? &v : nullptr);
      if (r.kind != QuickResult::Defer && c.quickBefore(levels, std::max(r.pos, c.pos))) {
        c.pos = r.pos;
        if (r.kind != QuickResult::Match) return false;
        if (out != nullptr) *out = std::move(v);
        return true;
      }
    }
    return composed.node()->run(c, out);
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
};

/// A node that stands for `composed`, a quicker way to the same outcome:
/// its labels, first bytes and keywords are those of `composed`.
template <class T> struct StandInNode : Node<T> {
  P<T> composed;
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
  First first(FirstWalk& w) const override { return composed.node()->first(w); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return composed.node()->leadingWords(out);
  }
};

// ---- re-run handle -------------------------------------------------------------

struct Rerun {
  virtual ~Rerun() = default;
  virtual bool runQuietOrVerbose(Ctx& c) const = 0;
};
template <class T> struct RerunT final : Rerun {
  P<T> rule;
  explicit RerunT(P<T> r) : rule(std::move(r)) {}
  bool runQuietOrVerbose(Ctx& c) const override { return rule.node()->run(c, nullptr); }
};

}  // namespace detail

/// Builds results for parse(); not for grammar code.
class FailureBuilder {
 public:
  static Failure make(const Ctx& c, std::shared_ptr<const core::SourceText> text,
                      std::shared_ptr<const detail::Rerun> rerun, const ParseOptions& opts,
                      bool depthExceeded);
  static void initCtx(Ctx& c, const core::SourceText& text, int maxDepth, UserCtx user, bool shortcuts,
                      detail::Verbose* v = nullptr);
};

// ---- factories -------------------------------------------------------------------

template <class F> P<Unit> charPred(F pred, std::string label) {
  if (label.empty()) label = "char-pred(<pred>)";
  return P<Unit>(std::make_shared<detail::CharPredNode<F>>(std::move(pred), std::move(label)));
}

template <class F> P<Unit> charsWhile(F pred, int min, std::string label) {
  if (label.empty()) label = "chars-while(<pred>, " + std::to_string(min) + ")";
  return P<Unit>(std::make_shared<detail::CharsWhileNode<F>>(std::move(pred), min, std::move(label)));
}

template <class T> P<T> pure(T v) { return P<T>(std::make_shared<detail::PureNode<T>>(std::move(v))); }

template <class F> P<Unit> scan(F fn, std::string label) {
  return P<Unit>(std::make_shared<detail::ScanNode<F>>(std::move(fn), std::move(label)));
}

template <class T, class F> P<T> shortcut(P<T> composed, F fn, int levels) {
  if (!composed) throw std::invalid_argument("peg: shortcut of an empty parser");
  return P<T>(std::make_shared<detail::QuickNode<T, F>>(std::move(composed), std::move(fn), levels));
}

template <class... Items> auto seq(const Items&... items) {
  static_assert(sizeof...(Items) > 0, "peg: seq needs at least one item");
  using Out = detail::SeqOut<detail::ItemT<Items>...>;
  return P<Out>(
      std::make_shared<detail::SeqNode<Out, detail::ItemT<Items>...>>(P<Unit>(), detail::asP(items)...));
}

template <class... Items> auto wseq(const P<Unit>& ws, const Items&... items) {
  static_assert(sizeof...(Items) > 0, "peg: wseq needs at least one item");
  if (!ws) throw std::invalid_argument("peg: wseq needs a whitespace parser");
  using Out = detail::SeqOut<detail::ItemT<Items>...>;
  return P<Out>(std::make_shared<detail::SeqNode<Out, detail::ItemT<Items>...>>(ws, detail::asP(items)...));
}

namespace detail {
// An alternative of another value type converts to the choice's type (e.g. a
// derived node pointer to its base).
template <class V, class Item> P<V> asAlt(const Item& item) {
  using T = ItemT<Item>;
  if constexpr (std::is_same_v<T, V>) {
    return asP(item);
  } else {
    static_assert(std::is_convertible_v<T, V>, "peg: alternative's value does not convert to the choice's");
    return map(item, [](T&& v) -> V { return V(std::move(v)); });
  }
}
}  // namespace detail

template <class T, class... Items> auto alt(const Items&... items) {
  static_assert(sizeof...(Items) > 0, "peg: alt needs at least one alternative");
  using First = detail::ItemT<std::tuple_element_t<0, std::tuple<Items...>>>;
  using V = std::conditional_t<std::is_void_v<T>, First, T>;
  std::vector<P<V>> alts;
  alts.reserve(sizeof...(Items));
  (alts.push_back(detail::asAlt<V>(items)), ...);
  return P<V>(std::make_shared<detail::AltNode<V>>(std::move(alts)));
}

template <class T> P<T> operator|(const P<T>& a, const P<T>& b) { return alt(a, b); }

template <class Item> auto opt(const Item& item) {
  using T = detail::ItemT<Item>;
  return P<detail::OptOut<T>>(std::make_shared<detail::OptNode<T>>(detail::asP(item)));
}

template <class Item> auto rep(const Item& item, RepOpts o) {
  using T = detail::ItemT<Item>;
  if (o.min < 0 || (o.max >= 0 && o.max < o.min) || o.max == 0)
    throw std::invalid_argument("peg: rep needs 0 <= min <= max and max != 0");
  return P<detail::RepOut<T>>(std::make_shared<detail::RepNode<T>>(detail::asP(item), std::move(o)));
}

template <class Item> P<Unit> ahead(const Item& item) {
  using T = detail::ItemT<Item>;
  return P<Unit>(std::make_shared<detail::LookNode<T, false>>(detail::asP(item)));
}

template <class Item> P<Unit> notAhead(const Item& item) {
  using T = detail::ItemT<Item>;
  return P<Unit>(std::make_shared<detail::LookNode<T, true>>(detail::asP(item)));
}

template <class Item> P<std::string> capture(const Item& item) {
  using T = detail::ItemT<Item>;
  return P<std::string>(std::make_shared<detail::CaptureNode<T>>(detail::asP(item)));
}

template <class Item> P<Unit> drop(const Item& item) {
  using T = detail::ItemT<Item>;
  return P<Unit>(std::make_shared<detail::DropNode<T>>(detail::asP(item)));
}

template <class Item, class F> auto map(const Item& item, F fn) {
  using A = detail::ItemT<Item>;
  using R = detail::MapOut<F, A>;
  return P<R>(std::make_shared<detail::MapNode<A, R, F>>(detail::asP(item), std::move(fn)));
}

template <class Item, class F> auto filter(const Item& item, F pred) {
  using T = detail::ItemT<Item>;
  return P<T>(std::make_shared<detail::FilterNode<T, F>>(detail::asP(item), std::move(pred)));
}

template <class Item, class F> auto flatMap(const Item& item, F fn) {
  using A = detail::ItemT<Item>;
  using PR = std::remove_cvref_t<detail::CallResult<F, A>>;
  using R = typename PR::value_type;
  return P<R>(std::make_shared<detail::FlatMapNode<A, R, F>>(detail::asP(item), std::move(fn)));
}

template <class Item> auto opaque(const Item& item, std::string label) {
  using T = detail::ItemT<Item>;
  return P<T>(std::make_shared<detail::OpaqueNode<T>>(detail::asP(item), std::move(label)));
}

template <class Item> auto named(std::string name, const Item& item) {
  using T = detail::ItemT<Item>;
  return P<T>(std::make_shared<detail::RuleNode<T>>(std::move(name), detail::asP(item)));
}

// ---- Rule ------------------------------------------------------------------------

template <class T> struct Rule<T>::Impl { std::shared_ptr<detail::RuleNode<T>> node; };

template <class T> Rule<T>::Rule(std::string name) : impl_(std::make_shared<Impl>()) {
  impl_->node = std::make_shared<detail::RuleNode<T>>(std::move(name));
}

template <class T> Rule<T>::Rule(std::string name, P<T> body) : Rule(std::move(name)) {
  *this = std::move(body);
}

template <class T> Rule<T>::~Rule() {
  // Recursive grammars point back at their rules; dropping the body here
  // breaks the cycle.
  if (impl_ && impl_->node) impl_->node->body = P<T>();
}

template <class T> Rule<T>& Rule<T>::operator=(P<T> body) {
  if (!body) throw std::invalid_argument("peg: rule '" + impl_->node->name + "' defined as empty");
  impl_->node->body = std::move(body);
  return *this;
}

template <class T> P<T> Rule<T>::p() const { return P<T>(impl_->node); }

template <class T> const std::string& Rule<T>::name() const { return impl_->node->name; }

// ---- parse ---------------------------------------------------------------------------

template <class T>
Result<T> parse(std::shared_ptr<const core::SourceText> text, const P<T>& rule, const ParseOptions& opts) {
  if (!rule) throw std::invalid_argument("peg: parse of an empty parser");
  if (!text) text = std::make_shared<const core::SourceText>();
  Ctx c;
  FailureBuilder::initCtx(c, *text, opts.maxDepth, opts.user, opts.shortcuts);
  T value{};
  bool ok = false;
  bool depth = false;
  try {
    ok = rule.node()->run(c, &value);
  } catch (const detail::DepthExceeded& e) {
    depth = true;
    c.pos = e.pos;
  }
  if (ok) return Result<T>(std::move(value), text->toUtf16(c.pos));
  auto rerun = std::make_shared<const detail::RerunT<T>>(rule);
  return Result<T>(FailureBuilder::make(c, std::move(text), std::move(rerun), opts, depth));
}

template <class T> Result<T> parse(std::string_view text, const P<T>& rule, const ParseOptions& opts) {
  return parse(std::make_shared<const core::SourceText>(std::string(text)), rule, opts);
}

}  // namespace orvalin::peg
