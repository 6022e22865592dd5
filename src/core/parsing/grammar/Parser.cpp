#include "core/parsing/grammar/Parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/parsing/grammar/Statements.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"
#include "core/parsing/peg/Shortcuts.h"

namespace orvalin {
ORVALIN_GRAMMAR_RULE_TYPES(ORVALIN_PEG_INSTANTIATE_RULE)
}  // namespace orvalin

namespace orvalin::parser {

using namespace peg;
using ast::make;

// ---- accumulators ------------------------------------------------------------

void Accumulators::reset() {
  insertTypes.clear();
  invokedBehaviorIds.clear();
  usedUnitNames.clear();
  otherPrefixes.clear();
  recentUnits_.clear();
  recentPrefixes_.clear();
}

void RecentNames::addToSet(std::set<std::string>& set, std::string_view name) {
  // Looked up before a node is made.
  auto at = set.lower_bound(std::string(name));
  if (at == set.end() || *at != name) at = set.emplace_hint(at, name);
  if (name.empty()) return;
  recent_[next_] = *at;
  next_ = (next_ + 1) % recent_.size();
}

// Those a caller hands in as the parse's user context (a run of one rule),
// else the parse's own: fresh for every parse, and for a failure's verbose
// re-run, which may come long after its parse returned, a scratch set that
// nobody reads.
Accumulators& accumulators(Ctx& c) {
  if (Accumulators* given = c.userIf<Accumulators>()) return *given;
  return c.local<Accumulators>();
}

// ---- token rules ---------------------------------------------------------------

P<Terminal> kw(std::string_view word) { return ws::keyword(word); }

// Every punctuation text of the grammar is ASCII without letters, so the
// ASCII case-insensitive literal accepts exactly what a Unicode one would.
P<Terminal> tok(std::string_view s) { return ws::punctuation(s, "ov"); }

// ---- the grammar ---------------------------------------------------------------

Grammar::Grammar() {
  identifier = ws::terminal(lx::identifier());
  quotedId = ws::terminal(lx::quotedId());
  digits = ws::terminal(lx::digits());
  description = ws::terminal(lx::longString());
  string = ws::terminal(lx::string());
  behaviorId = opaque(named("behaviorId", ws::terminal(lx::behaviorId())), "<:behaviorId");

  // Each group of rules is built in a file of its own (parser/Grammar*.cpp),
  // so that no one compile holds the templates of the whole grammar.
  defineClauses();

  exprParser::detail::define(expr, *this);

  // Every statement begins with its keyword. A body without statements
  // (most aggregates') costs one look.
  statementList = emptyUnless(rep(guarded(maTypeChoice)));

  defineSections();
  defineRunGroups();
  defineEndings();
  defineElements();

  statements::define(*this);
  // Every rule is defined: the shortcuts can read what they skip from them.
  peg::prepareShortcuts();
}

P<ast::OptTerminal> Grammar::optionalDescription() const { return opt(guarded(description)); }

const Grammar& grammar() {
  static const Grammar g;
  return g;
}

// ---- entry -------------------------------------------------------------------

namespace {

/// What the user had nested where the parse reached its bound, read from the
/// tokens on the parse's way there: the parentheses and blocks still open,
/// and the prefix operators since the last operand.
std::string openNesting(const Ctx& c) {
  static const std::vector<std::string> prefixWords =
      peg::detail::leadingWordsOf(grammar().expr.unaryOperator.p().node());
  int parens = 0, blocks = 0, prefixes = 0;
  for (const ws::TokenLog::Read& r : c.local<ws::TokenLog>().read) {
    if (r.at >= c.pos) break;
    if (r.word == nullptr) {
      prefixes = 0;  // a name, a number, a string
    } else if (*r.word == "(") {
      ++parens;
    } else if (*r.word == ")") {
      parens = std::max(parens - 1, 0);
      prefixes = 0;
    } else if (*r.word == "{") {
      ++blocks;
      prefixes = 0;
    } else if (*r.word == "}") {
      blocks = std::max(blocks - 1, 0);
      prefixes = 0;
    } else if (std::find(prefixWords.begin(), prefixWords.end(), *r.word) != prefixWords.end()) {
      ++prefixes;
    } else if (!r.punctuation) {
      prefixes = 0;  // any other keyword
    }
  }
  if (prefixes > parens && prefixes >= blocks)
    return "fewer than " + std::to_string(prefixes) + " nested prefix operators";
  if (blocks > parens) return "fewer than " + std::to_string(blocks) + " nested blocks";
  return "fewer than " + std::to_string(parens) + " nested parentheses";
}

// A traced re-run builds its values in a scratch arena that goes when it ends.
struct ScratchHome {
  ast::Arena arena;
  ast::ArenaScope scope{arena};
};
}  // namespace

ParseResult parse(std::shared_ptr<const core::SourceText> text, bool shortcuts) {
  if (!text) text = std::make_shared<const core::SourceText>();
  // The tree and the source go together, with the last holder of the root.
  auto home = std::make_shared<ast::TreeHome>(text, text->byteSize());
  ast::ArenaScope arena(home->arena, text->view());
  ParseOptions opts;
  opts.maxDepth = kMaxNesting;
  opts.shortcuts = shortcuts;
  opts.rerunScope = [] { return std::make_shared<ScratchHome>(); };
  opts.depthLabel = openNesting;
  peg::Result<Ptr<ast::OrvalinTopLevel>> r = peg::parse(text, grammar().orvalin, opts);
  if (!r.ok()) return ParseResult(r.failure());
  const ast::OrvalinTopLevel* root = r.value().get();
  return ParseResult(ast::TopLevelPtr(std::move(home), root), r.index());
}

ParseResult parse(std::string_view text) {
  return parse(std::make_shared<const core::SourceText>(std::string(text)));
}

}  // namespace orvalin::parser
