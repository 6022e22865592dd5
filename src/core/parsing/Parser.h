#pragma once
// The mission grammar of Orvalin and the grammar's entry `parse`.
//
// One `Grammar` object holds every rule of the mission grammar (and, in
// `expr`, of the expression grammar); it is built once, on first use, and then
// shared by all parses. The statement grammars hook in through
// `parser/Statements.h`: they receive the Grammar while it is being built and
// define `maTypeChoice` and `testCode`.
//
// Parse-wide accumulators (inserts, invoked behaviors, used unit names,
// identifier prefixes) belong to the running parse: writers reach them with
// `accumulators(ctx)` from inside a map callback. They are reset by every
// `parse`, never withdrawn on backtracking, and copied into the root by the
// top rule. A rule run outside `parse` (a failure's verbose re-run, a test of a
// single rule) writes into a scratch set that nobody reads, unless an
// `AccumulatorScope` is active.
//
// Nesting (parentheses, prefix operators, aggregates in aggregates) is bounded
// by `kMaxNesting` rule levels; a deeper text fails as a syntax failure with the
// label "nesting of at most N levels", never with a stack overflow.
#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/SourceText.h"
#include "core/parsing/Ast.h"
#include "core/parsing/ExprParser.h"
#include "core/parsing/Ws.h"
#include "core/parsing/peg/Peg.h"

// The grammar's own rule types (those of the expression rules come with
// ExprParser.h), instantiated once, in Parser.cpp.
#define ORVALIN_GRAMMAR_RULE_TYPES(X)                                                 \
  X(ast::Ptr<ast::QidOrIdExpression>) X(ast::Ptr<ast::Service>)                       \
  X(ast::Ptr<ast::WithUnits>) X(ast::Ptr<ast::ArrayAccessType>)                       \
  X(ast::Ptr<ast::OrvalinTopLevel>) X(ast::Ptr<ast::MissionType>)                     \
  X(ast::Ptr<ast::AggregateType>) X(ast::Ptr<ast::AggregateMacro>)                    \
  X(ast::Ptr<ast::DefineArgs>) X(ast::Ptr<ast::DefineArgType>)                        \
  X(ast::Ptr<ast::ArrayDeclType>) X(ast::Ptr<ast::RunInGroup>)                        \
  X(ast::Ptr<ast::RunInGroupChoice>) X(ast::Ptr<ast::RepeatGetsChoice>)               \
  X(ast::Ptr<ast::RepeatType>) X(ast::Ptr<ast::RunInWhen>)                            \
  X(ast::Ptr<ast::DescRepeatableValueClauseType>) X(ast::Ptr<ast::RunInWhile>)        \
  X(ast::Ptr<ast::EndRunGroup>) X(ast::Ptr<ast::DescValueClauseType>)                 \
  X(ast::Ptr<ast::TimeoutType>) X(ast::Ptr<ast::DurationType>)                        \
  X(ast::Ptr<ast::TimeoutBlock>) X(ast::Ptr<ast::MATypeChoice>)                       \
  X(ast::Ptr<ast::TestCode>)
namespace orvalin {
ORVALIN_GRAMMAR_RULE_TYPES(ORVALIN_PEG_EXTERN_RULE)
}  // namespace orvalin

namespace orvalin::parser {

using ast::Ptr;
using ast::Terminal;
template <class T>
using Rule = peg::Rule<T>;
template <class T>
using P = peg::P<T>;

/// Rule levels a parse may nest (each parenthesis costs about nine, each
/// prefix operator two, each aggregate in an aggregate body four).
inline constexpr int kMaxNesting = 900;

/// Adds names to a set, checking the few added last first: a mission names
/// the same units and prefixes again and again, and a repeat then costs a
/// compare or two instead of a string built and a walk down the set. The
/// names kept are views of the set's own strings, so a copy starts empty.
class RecentNames {
 public:
  RecentNames() = default;
  RecentNames(const RecentNames&) noexcept {}
  RecentNames& operator=(const RecentNames&) noexcept {
    clear();
    return *this;
  }

  void add(std::set<std::string>& set, std::string_view name) {
    if (!name.empty())  // an empty slot never stands for an empty name
      for (std::string_view r : recent_)
        if (r == name) return;
    addToSet(set, name);
  }
  /// Must follow every clear of the set the names were added to.
  void clear() noexcept {
    recent_ = {};
    next_ = 0;
  }

 private:
  void addToSet(std::set<std::string>& set, std::string_view name);
  std::array<std::string_view, 8> recent_{};
  size_t next_ = 0;
};

/// The four parse-wide accumulators of one parse.
struct Accumulators {
  std::deque<Ptr<ast::InsertType>> insertTypes;  ///< newest first (a deque: O(1) at the front)
  std::set<std::string> invokedBehaviorIds;
  std::set<std::string> usedUnitNames;
  std::set<std::string> otherPrefixes;
  /// Records a used unit name.
  void useUnit(std::string_view name) { recentUnits_.add(usedUnitNames, name); }
  /// Records the prefix of a prefixed name.
  void usePrefix(std::string_view prefix) { recentPrefixes_.add(otherPrefixes, prefix); }
  void reset();

 private:
  RecentNames recentUnits_;
  RecentNames recentPrefixes_;
};

/// The accumulators of the parse running in `c` (see the header comment).
Accumulators& accumulators(peg::Ctx& c);

/// Makes `acc` the accumulators of every rule run on this thread while the
/// scope lives (parse does this itself; tests of single rules use it).
class AccumulatorScope {
 public:
  explicit AccumulatorScope(Accumulators& acc);
  ~AccumulatorScope();
  AccumulatorScope(const AccumulatorScope&) = delete;
  AccumulatorScope& operator=(const AccumulatorScope&) = delete;

 private:
  Accumulators* previous_;
};

using ParseResult = peg::Result<ast::TopLevelPtr>;

/// The grammar's entry: resets the accumulators and runs the top rule over
/// the whole text from offset 0, quietly. A failure's `trace()` re-runs it
/// verbosely (safe at any later time; the re-run touches no accumulator of a
/// finished parse).
/// `shortcuts` false runs every rule as composed, without the quiet run's
/// shortcuts (tests compare the two; the outcome must not differ).
ParseResult parse(std::string_view text);
ParseResult parse(std::shared_ptr<const core::SourceText> text, bool shortcuts = true);

// ---- quiet-run shortcut ----------------------------------------------------------

namespace detail {
/// Rule levels an alternative that a quiet-run shortcut skips could nest
/// before it fails at its first token, with room to spare: near the nesting
/// bound nothing is skipped, so the composed rules fail where they would.
inline constexpr int kSkipLevels = 48;

/// The characters a parser can begin with.
struct FirstChars {
  std::array<bool, 256> in{};
  explicit FirstChars(std::string_view chars) {
    for (unsigned char ch : chars) in[ch] = true;
  }
  bool has(char ch) const { return in[static_cast<unsigned char>(ch)]; }
  /// False only where the quiet run may skip the parser: the first character
  /// after the whitespace and comments at the offset is none of them.
  /// A skipped parser would fail at its first token, trying nothing past the
  /// line of `q`: a trace skips it too on the lines before the failure's.
  bool mayBeginAt(const peg::Ctx& c) const {
    if (!c.quick(kSkipLevels) && !c.traceMayQuick(kSkipLevels)) return true;
    const size_t q = ws::skipTrivia(c, c.pos);
    if (!c.quickBefore(kSkipLevels, q)) return true;
    return q < c.size && has(c.data[q]);
  }
};

/// The run of identifier characters after the whitespace and comments at
/// `pos`: the word a keyword token there would compare with.
std::string_view wordAt(const peg::Ctx& c, size_t pos);

template <class T>
struct GuardNode final : peg::detail::Node<T> {
  P<T> item;
  FirstChars first;
  GuardNode(P<T> p, std::string_view firsts) : item(std::move(p)), first(firsts) {}
  bool run(peg::Ctx& c, T* out) const override {
    if (!first.mayBeginAt(c)) return false;
    return item.node()->run(c, out);
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    item.node()->describe(out, depth, compound);
  }
};
}  // namespace detail

/// `p`, not even tried in the quiet first run when the first character after
/// the whitespace and comments at the offset is none of `firsts`; it then fails
/// at its start offset without a commit point. Only for a `p` that cannot
/// match or commit there, and where a failure at the start offset is what `p`
/// itself would report (a choice, or an item of an option or repetition). The
/// verbose re-run skips it the same way only on the lines before the
/// failure's, where `p` could record no expected item, so expected items are
/// unchanged. Saves the token attempts that make up most of the parse time.
template <class T>
P<T> guarded(P<T> p, std::string_view firsts) {
  return P<T>(std::make_shared<detail::GuardNode<T>>(std::move(p), firsts));
}
template <class T>
P<T> guarded(const Rule<T>& r, std::string_view firsts) {
  return guarded(r.p(), firsts);
}

namespace detail {
template <class T>
struct ScanGuardNode final : peg::detail::Node<T> {
  P<T> item;
  bool (*mayMatch)(const peg::Ctx& c);
  ScanGuardNode(P<T> p, bool (*f)(const peg::Ctx&)) : item(std::move(p)), mayMatch(f) {}
  bool run(peg::Ctx& c, T* out) const override {
    if (c.quick(kSkipLevels) && !mayMatch(c)) return false;
    return item.node()->run(c, out);
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    item.node()->describe(out, depth, compound);
  }
};
/// True when the text at the offset of `c` (after whitespace and comments) is
/// a run of identifier characters followed, after whitespace and comments,
/// by ":".
bool mayBeColonPrefix(const peg::Ctx& c);
}  // namespace detail

/// `guarded` with a test of its own: `mayMatch(ctx)` false promises that `p`
/// cannot match or commit at the offset of `ctx`.
template <class T>
P<T> guardedBy(P<T> p, bool (*mayMatch)(const peg::Ctx&)) {
  return P<T>(std::make_shared<detail::ScanGuardNode<T>>(std::move(p), mayMatch));
}
template <class T>
P<T> guardedBy(const Rule<T>& r, bool (*mayMatch)(const peg::Ctx&)) {
  return guardedBy(r.p(), mayMatch);
}

namespace detail {
struct QuietTestNode final : peg::detail::Node<peg::Unit> {
  P<peg::Unit> composed;
  bool (*test)(const peg::Ctx& c);
  bool run(peg::Ctx& c, peg::Unit* out) const override {
    if (c.quick(kSkipLevels)) return test(c);
    return composed.node()->run(c, out);
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
};
}  // namespace detail

/// A look-ahead `composed` (it consumes nothing, commits nothing and runs no
/// callbacks) that the quiet run decides with `test(ctx)` instead; both
/// leave the offset where it was. The verbose re-run runs `composed`.
inline P<peg::Unit> quietTest(P<peg::Unit> composed, bool (*test)(const peg::Ctx&)) {
  auto n = std::make_shared<detail::QuietTestNode>();
  n->composed = std::move(composed);
  n->test = test;
  return P<peg::Unit>(std::move(n));
}

namespace detail {
template <class T>
struct GuardedChoiceNode final : peg::detail::Node<T> {
  std::vector<P<T>> alts;
  /// For each character, the alternatives that may begin with it (bit i for
  /// alternative i).
  std::array<uint32_t, 256> mayBegin{};
  P<T> composed;  // the choice of the guarded alternatives
  bool run(peg::Ctx& c, T* out) const override {
    if (!c.quick(kSkipLevels) && !c.traceMayQuick(kSkipLevels)) return composed.node()->run(c, out);
    // What the choice does, with the first character looked at once.
    const size_t start = c.pos;
    const size_t q = ws::skipTrivia(c, start);
    if (!c.quickBefore(kSkipLevels, q)) return composed.node()->run(c, out);
    if (q < c.size) {
      const bool oldCut = c.cut;
      for (uint32_t left = mayBegin[static_cast<unsigned char>(c.data[q])]; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        c.cut = false;
        if (alts[i].node()->run(c, out)) {
          c.cut = c.cut || oldCut;
          return true;
        }
        if (c.cut) return false;
        c.pos = start;
      }
      c.cut = oldCut;
    }
    c.pos = start;
    return false;
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
};
}  // namespace detail

/// The ordered choice of `guarded(p, firsts)` for each (p, firsts), which the
/// quiet run decides on one look at the first character.
template <class T>
P<T> guardedChoice(const std::vector<std::pair<P<T>, std::string_view>>& alternatives) {
  if (alternatives.size() > 32) throw std::invalid_argument("guardedChoice: at most 32 alternatives");
  auto n = std::make_shared<detail::GuardedChoiceNode<T>>();
  std::vector<P<T>> guardedAlts;
  for (const auto& [p, firsts] : alternatives) {
    for (unsigned char ch : firsts) n->mayBegin[ch] |= uint32_t{1} << n->alts.size();
    n->alts.push_back(p);
    guardedAlts.push_back(guarded(p, firsts));
  }
  n->composed = P<T>(std::make_shared<peg::detail::AltNode<T>>(std::move(guardedAlts)));
  return P<T>(std::move(n));
}

namespace detail {
template <class T>
struct EmptyUnlessNode final : peg::detail::Node<T> {
  P<T> composed;
  FirstChars first;
  EmptyUnlessNode(P<T> p, std::string_view firsts) : composed(std::move(p)), first(firsts) {}
  bool run(peg::Ctx& c, T* out) const override {
    if (c.quick(kSkipLevels)) {
      const size_t q = ws::skipTrivia(c, c.pos);
      if (q >= c.size || !first.has(c.data[q])) {
        if (out != nullptr) *out = T{};
        return true;
      }
    }
    return composed.node()->run(c, out);
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
};
}  // namespace detail

/// `p`, an option or repetition (or a sequence of them) of guarded items
/// that matches nothing, commits nothing and runs no callback wherever the
/// first character after the whitespace and comments is none of `firsts`.
/// The quiet run yields `T{}` there without running `p`: one look instead of
/// one per item, where these optional parts are absent, as they mostly are.
template <class T>
P<T> emptyUnless(P<T> p, std::string_view firsts) {
  return P<T>(std::make_shared<detail::EmptyUnlessNode<T>>(std::move(p), firsts));
}

namespace detail {
/// Keywords (runs of identifier characters, no two the same) looked up by
/// the text at an offset.
class KeywordSet {
 public:
  void add(std::string_view word);
  size_t size() const { return words_.size(); }
  /// The index of the keyword that is the whole run of identifier
  /// characters at `q`, else size(): the one keyword token that can match
  /// there.
  size_t at(std::string_view text, size_t q) const;

 private:
  struct Word {
    std::string text;
    // The first (up to) eight bytes as one word and the mask of those
    // bytes: most keywords are compared in one step.
    uint64_t head = 0;
    uint64_t mask = 0;
  };
  std::vector<Word> words_;
  std::array<uint32_t, 256> byFirst_{};  // bit i: keyword i begins with the character
};

/// The choice of `keywordChoice`.
template <class T>
struct KeywordChoiceNode final : peg::detail::Node<T> {
  KeywordSet keywords;
  std::vector<P<T>> alternatives;
  P<T> plain;  // the ordered choice itself

  bool run(peg::Ctx& c, T* out) const override {
    if (!c.quick(kSkipLevels) && !c.traceMayQuick(kSkipLevels)) return plain.node()->run(c, out);
    // A keyword matches exactly when the run of identifier characters after
    // the whitespace is the keyword itself.
    const size_t q = ws::skipTrivia(c, c.pos);
    // The alternatives skipped fail at their keyword, on the word's line: a
    // trace skips them too on the lines before the failure's.
    if (!c.quickBefore(kSkipLevels, q)) return plain.node()->run(c, out);
    const size_t i = keywords.at(c.input(), q);
    if (i < keywords.size()) {
      const size_t start = c.pos;
      const bool outerCut = c.cut;
      c.cut = false;
      if (alternatives[i].node()->run(c, out)) {
        c.cut = outerCut || c.cut;
        return true;
      }
      if (c.cut) return false;
      c.pos = start;
      c.cut = outerCut;
      return false;
    }
    // No alternative's keyword: the choice fails at its start, uncommitted.
    return false;
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    plain.node()->describe(out, depth, compound);
  }
};
}  // namespace detail

/// The ordered choice of `alternatives`, each of which begins with its own
/// keyword token (no two the same) and does nothing before it. In a quiet
/// run the word at the choice's start decides which one alternative can
/// match; the others, which would fail at their keyword without a commit
/// and without side effects, are not tried. A verbose re-run tries them all
/// in order from the failure's line on, so that every expected item is
/// recorded as the plain choice records it.
template <class T>
P<T> keywordChoice(const std::vector<std::pair<std::string_view, P<T>>>& alternatives) {
  auto n = std::make_shared<detail::KeywordChoiceNode<T>>();
  for (const auto& [word, p] : alternatives) {
    n->keywords.add(word);
    n->alternatives.push_back(p);
  }
  n->plain = P<T>(std::make_shared<peg::detail::AltNode<T>>(n->alternatives));
  return P<T>(std::move(n));
}

/// First characters of identifiers (and of names read by `identifier`).
inline constexpr std::string_view kIdentFirst =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_$";

// ---- token rules (build a parser; call while building rules, not per parse) --

/// KW word: the keyword token (no trace name of its own).
P<Terminal> kw(std::string_view word);
/// The punctuation literal s compared ignoring letter case, yielding the source
/// text; named rule "ov". Use it inside a token: `tok`.
P<std::string> ov(std::string_view s);
/// OV s: the token around `ov(s)`.
P<Terminal> tok(std::string_view s);

struct Grammar {
  Grammar();
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  // Token rules.
  P<Terminal> identifier;   ///< TOK(lx.identifier)
  P<Terminal> quotedId;     ///< TOK(lx.quotedId), quotes kept
  P<Terminal> digits;       ///< TOK(lx.digits)
  P<Terminal> description;  ///< TOK(lx.longString), delimiters kept
  P<Terminal> string;       ///< TOK(lx.string)
  P<Terminal> behaviorId;   ///< TOK(lx.behaviorId) under "<:behaviorId"

  // Shared clauses.
  /// KW keyword commit "=" commit quoted string (under `label` when given);
  /// named "idGetsString". Builds a new parser: call while building rules.
  P<Ptr<ast::IdGetsString>> idGetsString(std::string_view keyword,
                                         std::optional<std::string> label = std::nullopt) const;
  Rule<Ptr<ast::QidOrIdExpression>> qidOrIdExpression{"qidOrIdExpression"};
  P<Terminal> serviceName;  ///< under "<:serviceName"
  Rule<Ptr<ast::Service>> service{"service"};
  P<Terminal> unit;  ///< under "<:unit"; records the name in usedUnitNames
  Rule<Ptr<ast::WithUnits>> withUnits{"withUnits"};
  Rule<Ptr<ast::ArrayAccessType>> arrayAccess{"arrayAccess"};

  // The expression grammar.
  exprParser::Rules expr;

  // Top level and elements.
  Rule<Ptr<ast::OrvalinTopLevel>> orvalin{"orvalin"};
  Rule<Ptr<ast::MissionType>> missionType{"missionType"};
  Rule<Ptr<ast::AggregateType>> aggregateType{"aggregateType"};
  Rule<Ptr<ast::AggregateMacro>> aggregateMacro{"aggregateMacro"};

  // Sections.
  Rule<Ptr<ast::DefineArgs>> defineArgs{"defineArgs"};
  Rule<Ptr<ast::DefineArgs>> defineOutput{"defineOutput"};
  Rule<Ptr<ast::DefineArgType>> defineArg{"defineArg"};
  Rule<Ptr<ast::DefineArgType>> defineArgNoArray{"defineArgNoArray"};
  Rule<Ptr<ast::DefineArgType>> defineArgArray{"defineArgArray"};
  Rule<Ptr<ast::ArrayDeclType>> arrayDecl{"arrayDecl"};

  // Run groups.
  Rule<Ptr<ast::RunInGroup>> runInGroupWithKeyword{"runInGroupWithKeyword"};
  Rule<Ptr<ast::RunInGroup>> runInGroupNoKeyword{"runInGroupNoKeyword"};
  Rule<Ptr<ast::RunInGroupChoice>> runInGroupChoice{"runInGroupChoice"};
  Rule<Ptr<ast::RunInGroupChoice>> runInInChoice{"runInInChoice"};
  Rule<Ptr<ast::RepeatGetsChoice>> repeatGetsChoice{"repeatGetsChoice"};
  Rule<Ptr<ast::RepeatType>> repeatChoice{"repeatChoice"};
  Rule<Ptr<ast::RepeatType>> id{"id"};
  Rule<Ptr<ast::RepeatType>> unsigned_{"unsigned"};
  Rule<Ptr<ast::RunInWhen>> runInWhen{"runInWhen"};
  Rule<Ptr<ast::DescRepeatableValueClauseType>> drvc{"drvc"};
  Rule<Ptr<ast::RunInWhile>> runInWhile{"runInWhile"};

  // Ending clauses and the preemptive clause.
  Rule<Ptr<ast::EndRunGroup>> endRunGroup{"endRunGroup"};
  Rule<Ptr<ast::EndRunGroup>> ergBreak{"ergBreak"};
  Rule<Ptr<ast::EndRunGroup>> ergTimeout{"ergTimeout"};
  Rule<Ptr<ast::DescValueClauseType>> break_{"break"};
  Rule<Ptr<ast::TimeoutType>> timeout{"timeout"};
  Rule<Ptr<ast::DurationType>> duration{"duration"};
  Rule<Ptr<ast::TimeoutBlock>> timeoutBlock{"timeoutBlock"};
  Rule<Ptr<ast::DescValueClauseType>> preemptive{"preemptive"};

  /// Zero or more statements, no separator (the bodies of missions,
  /// aggregates and timeout blocks).
  P<std::vector<Ptr<ast::MATypeChoice>>> statementList;

  // Defined by the statement grammars (parser/Statements.h). Unnamed here:
  // the statement grammars' own rules carry the trace names.
  Rule<Ptr<ast::MATypeChoice>> maTypeChoice;
  Rule<Ptr<ast::TestCode>> testCode;

 private:
  // The rule groups, each built in its own file (parser/Grammar*.cpp).
  void defineClauses();
  void defineSections();
  void defineRunGroups();
  void defineEndings();
  void defineElements();
  /// An optional description before a clause (tried only at a quote).
  P<ast::OptTerminal> optionalDescription() const;
};

/// The grammar, built on first use (thread-safe).
const Grammar& grammar();

/// Runs one rule over `text` from offset 0 with the grammar's nesting bound and
/// fresh accumulators (tests, tools). The text need not be consumed whole.
template <class T>
struct RuleRun {
  peg::Result<T> result;
  Accumulators acc;
};
template <class T>
RuleRun<T> runRule(std::string_view text, const P<T>& rule, bool shortcuts = true) {
  grammar();
  Accumulators acc;
  AccumulatorScope scope(acc);
  peg::ParseOptions opts;
  opts.maxDepth = kMaxNesting;
  opts.shortcuts = shortcuts;
  peg::Result<T> r = peg::parse(text, rule, opts);
  return RuleRun<T>{std::move(r), std::move(acc)};
}
template <class T>
RuleRun<T> runRule(std::string_view text, const Rule<T>& rule, bool shortcuts = true) {
  return runRule(text, rule.p(), shortcuts);
}

}  // namespace orvalin::parser
