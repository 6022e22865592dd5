#include "core/parsing/grammar/ExprParser.h"
#include "core/parsing/grammar/ExprParserParts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/parsing/grammar/Parser.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin {
ORVALIN_EXPR_RULE_TYPES(ORVALIN_PEG_INSTANTIATE_RULE)
}  // namespace orvalin

namespace orvalin::exprParser {

using namespace peg;
using ast::make;
using detail::asExpr;

namespace {

/// One precedence level that chains: operand (op commit operand)*.
P<ExprPtr> chain(const Rule<ExprPtr>& operand, const P<Terminal>& op) {
  return map(seq(operand, rep(parser::guarded(seq(op, cut(), operand)))),
             [](ExprPtr&& first, std::vector<std::tuple<Terminal, ExprPtr>>&& pairs) {
               std::vector<ast::OpPair> ops;
               ops.reserve(pairs.size());
               for (auto& [t, e] : pairs) ops.emplace_back(std::move(t), std::move(e));
               return ast::Expression::arith(std::move(first), std::move(ops));
             });
}

// ---- the infix levels in the quiet run ----------------------------------------
// Every operand would pass all five infix levels, each a rule of a sequence, a
// repetition and a guarded operator. The quiet run reads an expression in one
// loop instead: after each operand it looks at the one operator that can
// stand there (the levels' operators begin with distinct characters), closes
// the levels deeper than that operator's and goes on at its level. It takes
// the same operator and operand parsers at the same rule depths, the same
// commit points, and builds the same nodes. The traced re-run, parses
// without shortcuts and parses near the nesting bound run the rules.

enum Level { kOr, kAnd, kRel, kAddSub, kDivMul, kLevels };

/// Rule levels an operand of the loop skips: unaryOpExpression, unaryChain
/// and factorExpression.
constexpr int kOperandLevels = 3;

/// One infix operator: its text, its level and its token.
struct Operator {
  std::string_view text;
  Level level;
  P<Terminal> token;
};

/// What the five levels share: their operators (in the order each level's
/// choice tries them), each level's choice of them, the operand below the
/// last level as a rule, and the choice of factors inside factorExpression.
struct InfixLevels {
  std::vector<Operator> operators;
  /// For each character, the operators that begin with it (bit i for operator i).
  std::array<uint16_t, 256> beginningWith{};
  P<Terminal> ops[kLevels];
  P<ExprPtr> operand;
  P<ExprPtr> factors;
  /// The prefix operators' alternative of an operand: tried only where one
  /// of their keywords stands.
  std::shared_ptr<const peg::detail::KeywordGuardNode<ExprPtr, ws::Trivia>> prefixed;
};

/// Emptied pair lists of the parse's chains already built, to be filled
/// again: a chain's pairs are copied into its node, and nearly every
/// expression has a chain.
struct SparePairs {
  std::vector<std::vector<ast::OpPair>> lists;
};

/// One infix level while the loop reads it: its first operand, once read,
/// and its pairs so far, the last one waiting for its operand.
struct OpenLevel {
  bool started = false;
  ExprPtr first;
  std::vector<ast::OpPair> ops;           // a chain's pairs
  std::optional<ast::OpPair> comparison;  // the one pair of a comparison

  /// `e`, then the operator `op` after it.
  void push(int k, ExprPtr e, Terminal&& op, SparePairs& spare) {
    take(k, e);
    if (k == kRel) {
      comparison.emplace(std::move(op), ExprPtr());
    } else {
      if (ops.capacity() == 0 && !spare.lists.empty()) {
        ops = std::move(spare.lists.back());
        spare.lists.pop_back();
      }
      ops.emplace_back(std::move(op), ExprPtr());
    }
  }
  /// The level's node after `last`, its last operand; the level is fresh again.
  ExprPtr close(int k, ExprPtr last, SparePairs& spare) {
    if (!started) return last;  // a level of one operand is that operand
    take(k, last);
    started = false;
    if (k == kRel) return ast::Expression::rel(first, std::exchange(comparison, std::nullopt));
    ExprPtr chain = ast::Expression::arith(first, ops);
    ops.clear();
    spare.lists.push_back(std::move(ops));
    ops = {};
    return chain;
  }

 private:
  // The first operand, or the one the last pair waits for.
  void take(int k, ExprPtr e) {
    if (!started) {
      first = e;
      started = true;
    } else {
      (k == kRel ? *comparison : ops.back()).second = e;
    }
  }
};

/// Whether `rest` begins with `text`, an operator whose first character it
/// begins with.
bool writtenAt(std::string_view rest, std::string_view text) {
  if (rest.size() < text.size()) return false;
  for (size_t k = 1; k < text.size(); ++k)
    if (rest[k] != text[k]) return false;
  return true;
}

struct InfixNode final : peg::detail::StandInNode<ExprPtr> {  // stands for the level as the rules spell it
  Level level;
  std::shared_ptr<const InfixLevels> shared;

  InfixNode(Level l, P<ExprPtr> c, std::shared_ptr<const InfixLevels> s) : level(l), shared(std::move(s)) {
    composed = std::move(c);
  }

  bool run(Ctx& c, ExprPtr* out) const override {
    if (!c.quick(kLevels + kOperandLevels)) return composed.node()->run(c, out);
    const int depth = c.depth;
    // Every operand stands at the rule depth of the operand of the last level.
    c.depth += kDivMul - level;
    const bool ok = read(c, out);
    c.depth = depth;
    return ok;
  }

  /// An operand: one with prefix operators through the rule, any other
  /// straight to the choice of factors, after the rule levels and the commit
  /// point that the rules pass on the way.
  bool operand(Ctx& c, ExprPtr* out) const {
    if (shared->prefixed->mayBeginAt(c)) return shared->operand.node()->run(c, out);
    c.depth += kOperandLevels;
    c.cut = true;
    const bool ok = shared->factors.node()->run(c, out);
    c.depth -= kOperandLevels;
    return ok;
  }

  /// The level of the operator after an operand, with the operator read
  /// into `op`; -1 where none of the open levels takes one. What the levels'
  /// choices would try there: only operators written at the offset can
  /// match, and those of one level only (their first characters differ).
  int nextOperator(Ctx& c, const OpenLevel& rel, Terminal& op) const {
    const size_t q = ws::skipTrivia(c, c.pos);
    if (q >= c.size) return -1;
    const std::string_view rest(c.data + q, c.size - q);
    const size_t at = c.pos;
    for (unsigned left = shared->beginningWith[static_cast<unsigned char>(rest[0])]; left != 0;
         left &= left - 1) {
      const Operator& o = shared->operators[std::countr_zero(left)];
      // A comparison takes at most one operator.
      if (o.level < level || (o.level == kRel && rel.started) || !writtenAt(rest, o.text)) continue;
      if (o.token.node()->run(c, &op)) return o.level;
      c.pos = at;
    }
    return -1;
  }

  bool read(Ctx& c, ExprPtr* out) const {
    std::array<OpenLevel, kLevels> open;
    SparePairs& spare = c.local<SparePairs>();
    ExprPtr value;
    if (!operand(c, &value)) return false;
    Terminal op;
    for (;;) {
      const int k = nextOperator(c, open[kRel], op);
      // The levels deeper than the operator's end with this operand.
      for (int d = kDivMul; d > std::max(k, static_cast<int>(level) - 1); --d)
        value = open[d].close(d, value, spare);
      if (k < 0) break;
      open[k].push(k, value, std::move(op), spare);
      c.cut = true;
      if (!operand(c, &value)) return false;
    }
    if (out != nullptr) *out = value;
    return true;
  }
};

}  // namespace

void detail::define(Rules& r, const parser::Grammar& g) {
  using parser::kw;
  using parser::tok;

  // ---- infix levels --------------------------------------------------------
  auto levels = std::make_shared<InfixLevels>();
  // "<=" and ">=" before "<" and ">": the longer operator wins.
  constexpr std::pair<std::string_view, Level> kOperators[] = {
      {"or", kOr},    {"and", kAnd},  {"<=", kRel},   {">=", kRel},    {"==", kRel},
      {"!=", kRel},   {"<", kRel},    {">", kRel},    {"+", kAddSub},  {"-", kAddSub},
      {"*", kDivMul}, {"/", kDivMul}, {"%", kDivMul}, {"mod", kDivMul}};
  for (const auto& [text, k] : kOperators) {
    const P<Terminal> token = std::isalpha(static_cast<unsigned char>(text[0])) ? kw(text) : tok(text);
    const peg::detail::First f = peg::detail::firstOf(token.node());
    for (size_t b = 0; b < 256; ++b)
      if (f.bytes[b]) levels->beginningWith[b] |= uint16_t(1u << levels->operators.size());
    levels->operators.push_back({text, k, token});
  }
  // Each level's choice tries only the operators that begin with the
  // character there.
  for (int k = 0; k < kLevels; ++k) {
    std::vector<P<Terminal>> choice;
    for (const Operator& o : levels->operators)
      if (o.level == k) choice.push_back(o.token);
    levels->ops[k] = choice.size() == 1 ? choice[0] : parser::guardedChoice<Terminal>(choice);
  }
  levels->operand = r.unaryOpExpression.p();
  const auto infix = [&](Level k, P<ExprPtr> composed) {
    return P<ExprPtr>(std::make_shared<InfixNode>(k, std::move(composed), levels));
  };
  const auto chainLevel = [&](Level k, const Rule<ExprPtr>& operand) {
    return infix(k, chain(operand, levels->ops[k]));
  };
  r.orExpression = chainLevel(kOr, r.andExpression);
  r.andExpression = chainLevel(kAnd, r.relExpression);
  r.relExpression = infix(
      kRel,
      map(seq(r.addSubExpression, opt(parser::guarded(seq(levels->ops[kRel], cut(), r.addSubExpression)))),
          [](ExprPtr&& left, std::optional<std::tuple<Terminal, ExprPtr>>&& right) {
            std::optional<ast::OpPair> pair;
            if (right) pair.emplace(std::move(std::get<0>(*right)), std::move(std::get<1>(*right)));
            return ast::Expression::rel(std::move(left), std::move(pair));
          }));
  r.addSubExpression = chainLevel(kAddSub, r.divMulExpression);
  r.divMulExpression = chainLevel(kDivMul, r.unaryOpExpression);

  // ---- operands ------------------------------------------------------------
  r.elapsed_ = kw("elapsed_");
  r.elapsed = seq(notAhead(r.elapsed_), kw("elapsed"));
  r.unaryOperator = alt(kw("abs"), kw("isNaN"), kw("not"), r.elapsed.p());
  // unaryOperator* commit factor, written as a recursion so that every prefix
  // operator is one rule level: the operator written first is the outermost
  // node, and an absurdly long chain hits the nesting bound instead of the
  // stack (here or in whatever later walks the tree).
  levels->prefixed = parser::keywordGuarded(
      map(seq(r.unaryOperator, r.unaryChain), [](Terminal&& op, ExprPtr&& operand) -> ExprPtr {
        return make<ast::UnaryOpExpression>(std::move(op), std::move(operand));
      }));
  r.unaryChain = alt(P<ExprPtr>(levels->prefixed), seq(cut(), r.factorExpression));
  r.unaryOpExpression = r.unaryChain.p();
  // Each alternative is skipped at once in the quiet run where its first token
  // cannot begin.
  levels->factors = parser::guardedChoice<ExprPtr>(
      {asExpr(r.boolLiteralExpression), asExpr(r.calledLiteralExpression), asExpr(r.stringLiteralExpression),
       asExpr(r.elapsedNoArgExpression), asExpr(r.numberExpression), asExpr(r.customUriExpression),
       asExpr(r.idExpression), asExpr(r.parenExpression)});
  r.factorExpression = levels->factors;
  r.parenExpression =
      map(seq(tok("("), cut(), r.orExpression, tok(")")), [](Terminal&& l, ExprPtr&& e, Terminal&& rp) {
        return make<ast::ParenExpression>(std::move(l), std::move(e), std::move(rp));
      });

  // Literals, names and arrays are built in files of their own, so that no
  // one compile holds the templates of the whole expression grammar.
  defineLiterals(r, g);
  defineArrays(r, g);
}

const Rules& rules() { return parser::grammar().expr; }

}  // namespace orvalin::exprParser
