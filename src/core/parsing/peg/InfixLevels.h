#pragma once
// Levels of infix operators, loosest first, each a rule
//   level(k) = level(k+1) (operator(k) commit level(k+1))*
// (at most `max` pairs; the last level's operand is a rule of its own). The
// rules are composed from the levels as written; in the quiet run each level
// reads its whole expression in one loop instead of one rule, sequence and
// repetition per level and operand: after each operand it tries the
// operators of the open levels, deepest first, as the repetitions would,
// closes the levels it passes and goes on at the level whose operator
// matched. It runs each operator and operand at the depth the rules run it
// at (entering at once the operand's rules that are only another rule), with
// the same commit points, and builds the same values; traces, parses without
// shortcuts and parses near the nesting bound run the composed rules.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/parsing/peg/Shortcuts.h"

namespace orvalin::peg {

/// One level of `defineInfixLevels`: its rule, its operator, how many
/// operator-operand pairs it takes (-1: any number) and what it builds of
/// its first operand and its pairs. A level without pairs is its operand.
template <class T, class Op> struct InfixLevel {
  using Pairs = std::vector<std::pair<Op, T>>;
  Rule<T>* rule;
  P<Op> op;
  int max = -1;
  T (*build)(T&& first, Pairs&& pairs) = nullptr;
};

namespace detail {

/// The levels with pairs of the expressions a parse is reading, innermost
/// last (a level starts only where every deeper one has ended). Entries
/// above `used` keep their pair lists to be filled again: nearly every
/// expression has a level with pairs.
template <class T, class Pairs> struct OpenLevels {
  struct Entry {
    size_t level = 0;
    T first{};
    Pairs pairs;
  };
  std::vector<Entry> entries;
  size_t used = 0;
};

template <class T, class Op, class Trivia> struct InfixLevelsShared {
  using Level = InfixLevel<T, Op>;
  std::vector<Level> levels;
  P<T> operand;
  /// Each level's operator and operand, as its repetition reads them.
  std::vector<P<std::tuple<Op, T>>> pairs;

  // Worked out from the rules once they are all defined.
  bool prepared = false;
  /// For each byte after the text between tokens, the levels whose
  /// repetition's guard lets it through (bit k for level k).
  std::array<uint32_t, 256> levelsAt{};
  /// Rule levels those guards may nest before a byte.
  int guardLevels = kUnknownLevels;
  /// The operand's rules entered at once: what runs inside them, and how many.
  const Node<T>* operandBody = nullptr;
  int operandRules = 0;

  void prepare() {
    if (prepared) return;
    std::vector<const NodeBase*> nodes;
    for (const auto& p : pairs) nodes.push_back(p.node());
    guardLevels = beginningsAfterTrivia<Trivia>(nodes, levelsAt);
    // A rule whose body is a rule is two levels and nothing else.
    operandBody = operand.node();
    operandRules = 0;
    while (const auto* r = dynamic_cast<const RuleNode<T>*>(operandBody)) {
      if (!r->body) break;
      operandBody = r->body.node();
      ++operandRules;
    }
    prepared = true;
  }
};

template <class T, class Op, class Trivia> struct InfixClimbNode final : StandInNode<T>, ShortcutBase {
  using Shared = InfixLevelsShared<T, Op, Trivia>;
  using Pairs = typename InfixLevel<T, Op>::Pairs;
  /// The levels are bits of a word.
  static constexpr size_t kMaxLevels = 32;

  std::shared_ptr<Shared> shared;
  size_t top;  // this node's level
  /// Rule levels the loop passes without entering them: the levels below this one.
  int levels;

  InfixClimbNode(std::shared_ptr<Shared> s, size_t t, P<T> composed)
      : shared(std::move(s)), top(t), levels(static_cast<int>(shared->levels.size() - 1 - t)) {
    this->composed = std::move(composed);
  }

  void prepare() override { shared->prepare(); }
  std::vector<ShortcutPart> parts() const override {
    const P<std::tuple<Op, T>>& pair = shared->pairs[top];
    return {partOf(std::string(), pair, firstAfterTrivia<Trivia>(pair.node()))};
  }

  bool run(Ctx& c, T* out) const override {
    const Shared& s = *shared;
    // The levels' rules and the operand's, and the guards in them, all fit
    // under the nesting bound.
    if (!s.prepared || !c.quick(levels + std::max(s.operandRules, s.guardLevels)))
      return this->composed.node()->run(c, out);
    const int depth = c.depth;
    const bool ok = read(c, out);
    c.depth = depth;
    return ok;
  }

  /// The operand, at the depth of the last level's.
  bool operand(Ctx& c, int operandDepth, T* out) const {
    c.depth = operandDepth + shared->operandRules;
    return shared->operandBody->run(c, out);
  }

  bool read(Ctx& c, T* out) const {
    const Shared& s = *shared;
    const size_t last = s.levels.size() - 1;
    // Each part runs at the depth the composed rules run it at: a level's
    // operator inside its rule, every operand inside the last level's.
    const int base = c.depth;
    const int operandDepth = base + levels;
    OpenLevels<T, Pairs>& open = c.local<OpenLevels<T, Pairs>>();
    const size_t outer = open.used;  // entries of the expressions around this one
    // A failure leaves this expression's entries empty for the next one.
    struct Release {
      OpenLevels<T, Pairs>& open;
      size_t outer;
      ~Release() {
        for (; open.used > outer; --open.used) {
          auto& e = open.entries[open.used - 1];
          e.first = T{};
          e.pairs.clear();
        }
      }
    } release{open, outer};
    uint32_t full = 0;  // the levels that take no more pairs
    T value{};
    // Ends level `k` after its last operand `value`, which becomes its node.
    const auto close = [&](size_t k) {
      full &= ~(uint32_t{1} << k);
      if (open.used == outer || open.entries[open.used - 1].level != k) return;
      auto& e = open.entries[--open.used];
      e.pairs.back().second = std::move(value);
      value = s.levels[k].build(std::move(e.first), std::move(e.pairs));
      e.pairs.clear();
    };
    if (!operand(c, operandDepth, &value)) return false;
    // The commit state the composed levels leave: the first operand's, or
    // committed once a pair was read.
    const bool firstCut = c.cut;
    bool anyPair = false;
    size_t from = last;  // the deepest level whose repetition goes on
    Op op{};
    for (;;) {
      const size_t at = c.pos;
      const size_t q = Trivia::skip(c, at);
      // The open levels from `from` up to this one whose operator may stand here.
      uint32_t tried = q < c.size ? s.levelsAt[static_cast<unsigned char>(c.data[q])] : 0;
      tried &= ~full & ((uint32_t{2} << from) - 1) & ~((uint32_t{1} << top) - 1);
      size_t k = last + 1;  // the level whose operator matched
      size_t next = from;   // the deepest level not yet ended
      while (tried != 0) {
        const size_t d = static_cast<size_t>(31 - std::countl_zero(tried));
        tried &= ~(uint32_t{1} << d);
        // The levels deeper than it end here.
        for (; next > d; --next) close(next);
        c.depth = base + static_cast<int>(d - top);
        c.cut = false;
        if (s.levels[d].op.node()->run(c, &op)) {
          k = d;
          break;
        }
        if (c.cut) return false;
        c.pos = at;
      }
      if (k > last) {
        for (; next + 1 > top; --next) close(next);
        break;
      }
      // The operand after an operator stands after a commit point.
      c.cut = true;
      T right{};
      if (!operand(c, operandDepth, &right)) {
        if (c.cut) return false;
        // An operand that fails uncommitted ends the level before its
        // operator; the levels deeper than it have ended already.
        c.pos = at;
        full |= uint32_t{1} << k;
        from = k;
        continue;
      }
      anyPair = true;
      if (open.used == outer || open.entries[open.used - 1].level != k) {
        if (open.used == open.entries.size()) open.entries.emplace_back();
        auto& e = open.entries[open.used++];
        e.level = k;
        e.first = std::move(value);
      } else {
        open.entries[open.used - 1].pairs.back().second = std::move(value);
      }
      Pairs& pairs = open.entries[open.used - 1].pairs;
      pairs.emplace_back(std::move(op), T{});
      value = std::move(right);
      const int max = s.levels[k].max;
      // A repetition ends at its last pair, and after one that read nothing.
      if ((max >= 0 && pairs.size() >= static_cast<size_t>(max)) || c.pos == at) full |= uint32_t{1} << k;
      from = last;
    }
    c.cut = firstCut || anyPair;
    if (out != nullptr) *out = std::move(value);
    return true;
  }
};

}  // namespace detail

/// Defines the rules of `levels`, loosest first; the last level's operand is
/// `operand`. A level that takes at most one pair reads it as an option.
template <class Trivia, class T, class Op>
void defineInfixLevels(std::vector<InfixLevel<T, Op>> levels, const P<T>& operand) {
  using Level = InfixLevel<T, Op>;
  using Pairs = typename Level::Pairs;
  using Shared = detail::InfixLevelsShared<T, Op, Trivia>;
  using Node = detail::InfixClimbNode<T, Op, Trivia>;
  if (levels.empty() || levels.size() > Node::kMaxLevels)
    throw std::invalid_argument("peg: infix levels: between 1 and 32 levels");
  for (const Level& l : levels)
    if (l.rule == nullptr || !l.op || l.build == nullptr || l.max == 0 || l.max < -1)
      throw std::invalid_argument("peg: infix level without rule, operator or builder");
  auto shared = std::make_shared<Shared>();
  shared->levels = levels;
  shared->operand = operand;
  for (size_t k = 0; k < levels.size(); ++k) {
    const Level& l = levels[k];
    const P<T> below = k + 1 < levels.size() ? levels[k + 1].rule->p() : operand;
    const auto build = l.build;
    shared->pairs.push_back(seq(l.op, cut(), below));
    const P<std::tuple<Op, T>> pair = guarded<Trivia>(shared->pairs.back());
    P<T> composed;
    if (l.max == 1) {
      composed = map(seq(below, opt(pair)), [build](T&& first, std::optional<std::tuple<Op, T>>&& right) {
        if (!right) return std::move(first);
        Pairs pairs;
        pairs.emplace_back(std::move(std::get<0>(*right)), std::move(std::get<1>(*right)));
        return build(std::move(first), std::move(pairs));
      });
    } else {
      composed = map(seq(below, rep(pair, {.max = l.max})),
                     [build](T&& first, std::vector<std::tuple<Op, T>>&& right) {
                       if (right.empty()) return std::move(first);
                       Pairs pairs;
                       pairs.reserve(right.size());
                       for (auto& [o, e] : right) pairs.emplace_back(std::move(o), std::move(e));
                       return build(std::move(first), std::move(pairs));
                     });
    }
    *l.rule = P<T>(std::make_shared<Node>(shared, k, std::move(composed)));
  }
}

}  // namespace orvalin::peg
