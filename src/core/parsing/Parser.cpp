#include "core/parsing/Parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/parsing/Lx.h"
#include "core/parsing/Ws.h"
#include "core/parsing/parser/Statements.h"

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

namespace {
// The accumulators of the parse running on this thread. Outside a parse the
// writers fill a scratch set: a failure's verbose re-run may come long after
// its parse returned, and what it writes is never read.
thread_local Accumulators* tCurrent = nullptr;
thread_local Accumulators tScratch;
}  // namespace

Accumulators& accumulators(Ctx&) { return tCurrent != nullptr ? *tCurrent : tScratch; }

AccumulatorScope::AccumulatorScope(Accumulators& acc) : previous_(tCurrent) { tCurrent = &acc; }
AccumulatorScope::~AccumulatorScope() { tCurrent = previous_; }

std::string_view detail::wordAt(const Ctx& c, size_t pos) {
  const std::string_view text = c.input();
  const size_t p = ws::skipTrivia(c, pos);
  size_t q = p;
  while (q < text.size() && lx::isIdCharByte(text[q])) ++q;
  return text.substr(p, q - p);
}

void detail::KeywordSet::add(std::string_view word) {
  if (word.empty() || words_.size() == 32) throw std::invalid_argument("KeywordSet: at most 32 non-empty keywords");
  byFirst_[static_cast<unsigned char>(word[0])] |= uint32_t{1} << words_.size();
  Word w{std::string(word)};
  const size_t n = std::min<size_t>(word.size(), 8);
  const std::array<unsigned char, 8> ones{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  std::memcpy(&w.head, word.data(), n);
  std::memcpy(&w.mask, ones.data(), n);
  words_.push_back(std::move(w));
}

size_t detail::KeywordSet::at(std::string_view text, size_t q) const {
  if (q >= text.size()) return size();
  const std::string_view rest = text.substr(q);
  uint64_t first8 = 0;
  std::memcpy(&first8, rest.data(), std::min<size_t>(rest.size(), 8));
  for (uint32_t left = byFirst_[static_cast<unsigned char>(rest[0])]; left != 0; left &= left - 1) {
    const int i = std::countr_zero(left);
    const Word& w = words_[i];
    const size_t n = w.text.size();
    if (rest.size() < n || (first8 & w.mask) != w.head) continue;
    size_t j = 8;
    while (j < n && rest[j] == w.text[j]) ++j;
    if (j < n || (rest.size() > n && lx::isIdCharByte(rest[n]))) continue;
    return static_cast<size_t>(i);
  }
  return size();
}

bool detail::mayBeColonPrefix(const Ctx& c) {
  const std::string_view text = c.input();
  size_t p = ws::skipTrivia(c, c.pos);
  const size_t start = p;
  while (p < text.size() && (lx::isIdCharByte(text[p]) || text[p] == '$')) ++p;
  if (p == start) return false;
  p = ws::skipTrivia(text, p);
  return p < text.size() && text[p] == ':';
}

// ---- token rules ---------------------------------------------------------------

P<Terminal> kw(std::string_view word) { return ws::keyword(word); }

P<std::string> ov(std::string_view s) {
  // Every punctuation text of the grammar is ASCII without letters, so the
  // ASCII case-insensitive literal accepts exactly what a Unicode one would.
  const auto lower = [](char b) { return b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b; };
  return shortcut(named("ov", capture(ilit(s))),
                  [text = std::string(s), lower](std::string_view in, size_t pos, std::string* out) {
                    if (in.size() - pos < text.size()) return QuickResult{QuickResult::NoMatch, pos};
                    for (size_t k = 0; k < text.size(); ++k)
                      if (lower(in[pos + k]) != lower(text[k]))
                        return QuickResult{QuickResult::NoMatch, pos};
                    if (out != nullptr) out->assign(in.data() + pos, text.size());
                    return QuickResult{QuickResult::Match, pos + text.size()};
                  },
                  1);
}

P<Terminal> tok(std::string_view s) { return ws::punctuation(s, ov(s)); }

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

  // Every statement begins with its keyword: assign, touch, aggregate,
  // behavior, call, insert, readData, readDatum, sendData, syslog, macro.
  // A body without statements (most aggregates') costs one look.
  statementList = emptyUnless(rep(guarded(maTypeChoice, "abcimrst")), "abcimrst");

  defineSections();
  defineRunGroups();
  defineEndings();
  defineElements();

  statements::define(*this);
}

P<ast::OptTerminal> Grammar::optionalDescription() const { return opt(guarded(description, "'\"")); }

const Grammar& grammar() {
  static const Grammar g;
  return g;
}

// ---- entry -------------------------------------------------------------------

namespace {
// A traced re-run builds its values in a scratch arena that goes when it ends.
struct ScratchHome {
  ast::Arena arena;
  ast::ArenaScope scope{arena};
};
}  // namespace

ParseResult parse(std::shared_ptr<const core::SourceText> text, bool shortcuts) {
  if (!text) text = std::make_shared<const core::SourceText>();
  Accumulators acc;  // the reset: every parse starts from empty accumulators
  AccumulatorScope scope(acc);
  // The tree and the source go together, with the last holder of the root.
  auto home = std::make_shared<ast::TreeHome>(text, text->byteSize());
  ast::ArenaScope arena(home->arena, text->view());
  ParseOptions opts;
  opts.maxDepth = kMaxNesting;
  opts.shortcuts = shortcuts;
  opts.rerunScope = [] { return std::make_shared<ScratchHome>(); };
  peg::Result<Ptr<ast::OrvalinTopLevel>> r = peg::parse(text, grammar().orvalin, opts);
  if (!r.ok()) return ParseResult(r.failure());
  const ast::OrvalinTopLevel* root = r.value().get();
  return ParseResult(ast::TopLevelPtr(std::move(home), root), r.index());
}

ParseResult parse(std::string_view text) {
  return parse(std::make_shared<const core::SourceText>(std::string(text)));
}

}  // namespace orvalin::parser
