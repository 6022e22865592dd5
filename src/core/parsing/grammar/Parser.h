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
// `accumulators(ctx)` from inside a map callback. Every parse starts with
// empty ones; they are never withdrawn on backtracking, and copied into the
// root by the top rule. A failure's verbose re-run writes into a scratch set
// that nobody reads; a run of a single rule (`runRule`) hands in its own.
//
// Nesting (parentheses, prefix operators, aggregates in aggregates) is bounded
// by `kMaxNesting` rule levels; a deeper text fails as a syntax failure with the
// label "nesting of at most N levels", never with a stack overflow.
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/ast/Ast.h"
#include "core/parsing/grammar/ExprParser.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"
#include "core/parsing/peg/Peg.h"
#include "core/parsing/peg/Shortcuts.h"
#include "core/source/SourceText.h"

// The grammar's own rule types (those of the expression rules come with
// ExprParser.h), instantiated once, in Parser.cpp.
// clang-format off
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
// clang-format on
namespace orvalin {
ORVALIN_GRAMMAR_RULE_TYPES(ORVALIN_PEG_EXTERN_RULE)
}  // namespace orvalin

namespace orvalin::parser {

using ast::Ptr;
using ast::Terminal;
template <class T> using Rule = peg::Rule<T>;
template <class T> using P = peg::P<T>;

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

/// The accumulators of the parse running in `c` (see the header comment):
/// the parse's user context when that is an Accumulators, else its own.
Accumulators& accumulators(peg::Ctx& c);

using ParseResult = peg::Result<ast::TopLevelPtr>;

/// The grammar's entry: runs the top rule over the whole text from offset 0,
/// quietly, with empty accumulators. A failure's `trace()` re-runs it
/// verbosely (safe at any later time; the re-run touches no accumulator of a
/// finished parse).
/// `shortcuts` false runs every rule as composed, without the quiet run's
/// shortcuts (tests compare the two; the outcome must not differ).
ParseResult parse(std::string_view text);
ParseResult parse(std::shared_ptr<const core::SourceText> text, bool shortcuts = true);

// ---- quiet-run shortcuts (peg/Shortcuts.h), over the text between tokens ----

/// `p`, skipped in the quiet run where no text it can match begins (see
/// `peg::guarded`).
template <class T> P<T> guarded(P<T> p) { return peg::guarded<ws::Trivia>(std::move(p)); }
template <class T> P<T> guarded(const Rule<T>& r) { return guarded(r.p()); }
/// The ordered choice of `alternatives`, decided in the quiet run on one look
/// at the first character (see `peg::guardedChoice`).
template <class T> P<T> guardedChoice(const std::vector<P<T>>& alternatives) {
  return peg::guardedChoice<ws::Trivia>(alternatives);
}
/// `p`, yielding `T{}` at once in the quiet run where none of its guarded
/// items can begin (see `peg::emptyUnless`).
template <class T> P<T> emptyUnless(P<T> p) { return peg::emptyUnless<ws::Trivia>(std::move(p)); }
/// The ordered choice of `alternatives`, each beginning with its own keyword,
/// decided in the quiet run by the word at its start (see `peg::keywordChoice`).
template <class T> P<T> keywordChoice(const std::vector<P<T>>& alternatives) {
  return peg::keywordChoice<ws::Trivia>(alternatives, lx::isIdCharByte);
}
/// `p`, whose every match begins with one of its keywords, skipped in the
/// quiet run where the word at the offset is none of them.
template <class T> P<T> keywordGuarded(P<T> p) {
  return P<T>(peg::keywordGuarded<ws::Trivia>(std::move(p), lx::isIdCharByte));
}

// ---- token rules (build a parser; call while building rules, not per parse) --

/// KW word: the keyword token (no trace name of its own).
P<Terminal> kw(std::string_view word);
/// OV s: the punctuation token around the named rule "ov", the literal s
/// compared ignoring letter case, which yields the source text.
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
template <class T> struct RuleRun {
  peg::Result<T> result;
  std::shared_ptr<Accumulators> home;  // also held by a failure, for its re-run
  Accumulators& acc;
};
template <class T> RuleRun<T> runRule(std::string_view text, const P<T>& rule, bool shortcuts = true) {
  grammar();
  auto acc = std::make_shared<Accumulators>();
  peg::ParseOptions opts;
  opts.maxDepth = kMaxNesting;
  opts.shortcuts = shortcuts;
  opts.user = peg::UserCtx::of(acc.get());
  opts.userHome = acc;
  peg::Result<T> r = peg::parse(text, rule, opts);
  Accumulators& ref = *acc;
  return RuleRun<T>{std::move(r), std::move(acc), ref};
}
template <class T> RuleRun<T> runRule(std::string_view text, const Rule<T>& rule, bool shortcuts = true) {
  return runRule(text, rule.p(), shortcuts);
}

}  // namespace orvalin::parser
