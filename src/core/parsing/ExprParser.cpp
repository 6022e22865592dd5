#include "core/parsing/ExprParser.h"
#include "core/parsing/ExprParserParts.h"

#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/parsing/Lx.h"
#include "core/parsing/Parser.h"
#include "core/parsing/Ws.h"

namespace orvalin {
ORVALIN_EXPR_RULE_TYPES(ORVALIN_PEG_INSTANTIATE_RULE)
}  // namespace orvalin

namespace orvalin::exprParser {

using namespace peg;
using ast::make;
using detail::asExpr;
using detail::kNumberFirst;

namespace {

/// One precedence level that chains: operand (op commit operand)*.
P<ExprPtr> chain(const Rule<ExprPtr>& operand, const P<Terminal>& op, std::string_view opFirsts) {
  return map(seq(operand, rep(parser::guarded(seq(op, cut(), operand), opFirsts))),
             [](ExprPtr&& first, std::vector<std::tuple<Terminal, ExprPtr>>&& pairs) {
               std::vector<ast::OpPair> ops;
               ops.reserve(pairs.size());
               for (auto& [t, e] : pairs) ops.emplace_back(std::move(t), std::move(e));
               return ast::Expression::arith(std::move(first), std::move(ops));
             });
}

/// Whether a prefix operator can stand at pos: the run of identifier
/// characters after the whitespace there is one (a keyword ends before none).
bool mayBeUnaryOperator(const Ctx& c) {
  const std::string_view word = parser::detail::wordAt(c, c.pos);
  return word == "abs" || word == "isNaN" || word == "not" || word == "elapsed";
}

// ---- the infix levels in the quiet run ----------------------------------------
// Every operand passes all five infix levels, each a rule of a sequence, a
// repetition and a guarded operator. The quiet run walks them in one loop of
// plain calls instead, doing what the rules do step by step: the same
// operator and operand parsers at the same rule levels, the same commit
// points, the same nodes. The traced re-run, and parses without shortcuts,
// run the rules.

enum Level { kOr, kAnd, kRel, kAddSub, kDivMul, kLevels };

/// The characters each level's operators begin with.
constexpr std::string_view kOpFirsts[kLevels] = {"o", "a", "<>=!", "+-", "*/%m"};

/// What the five levels share: their operators, the first characters that
/// let an operator be tried, and the operand below the last level.
struct InfixLevels {
  P<Terminal> ops[kLevels];
  std::vector<parser::detail::FirstChars> firsts{kOpFirsts, kOpFirsts + kLevels};
  P<ExprPtr> operand;
};

struct InfixNode final : peg::detail::Node<ExprPtr> {
  Level level;
  P<ExprPtr> composed;  // the level as the rules spell it
  std::shared_ptr<const InfixLevels> shared;

  InfixNode(Level l, P<ExprPtr> c, std::shared_ptr<const InfixLevels> s)
      : level(l), composed(std::move(c)), shared(std::move(s)) {}

  bool run(Ctx& c, ExprPtr* out) const override {
    if (!c.quick(0)) return composed.node()->run(c, out);
    return runLevel(c, level, out);
  }

  void describe(std::string& out, int depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }

  // The operand of level k: the next level's rule (one rule level deeper),
  // or the prefix-operator operand below the last.
  bool runOperand(Ctx& c, int k, ExprPtr* out) const {
    if (k == kDivMul) return shared->operand.node()->run(c, out);
    if (++c.depth > c.maxDepth) throw peg::detail::DepthExceeded{c.pos};
    const bool ok = runLevel(c, k + 1, out);
    --c.depth;
    return ok;
  }

  // One try of "operator, commit point, operand" at level k: false with the
  // commit state telling whether the failure is final.
  bool runPair(Ctx& c, int k, std::optional<ast::OpPair>& pair) const {
    // The guard before the operator, as `parser::guarded` has it.
    if (!shared->firsts[k].mayBeginAt(c)) return false;
    Terminal op;
    if (!shared->ops[k].node()->run(c, &op)) return false;
    c.cut = true;
    ExprPtr operand;
    if (!runOperand(c, k, &operand)) return false;
    pair.emplace(std::move(op), std::move(operand));
    return true;
  }

  bool runLevel(Ctx& c, int k, ExprPtr* out) const {
    ExprPtr first;
    if (!runOperand(c, k, &first)) return false;
    if (k == kRel) {
      // At most one comparison: an option.
      const size_t start = c.pos;
      const bool oldCut = c.cut;
      c.cut = false;
      std::optional<ast::OpPair> pair;
      if (runPair(c, k, pair)) {
        c.cut = c.cut || oldCut;
      } else {
        if (c.cut) return false;
        c.pos = start;
        c.cut = oldCut;
        pair.reset();
      }
      if (out != nullptr) *out = ast::Expression::rel(std::move(first), std::move(pair));
      return true;
    }
    // A chain: a repetition of pairs.
    const bool outerCut = c.cut;
    bool anyCut = false;
    size_t iterStart = c.pos;
    std::vector<ast::OpPair> ops;
    for (;;) {
      c.cut = false;
      std::optional<ast::OpPair> pair;
      if (!runPair(c, k, pair)) {
        if (c.cut) return false;
        break;
      }
      anyCut = anyCut || c.cut;
      ops.push_back(std::move(*pair));
      iterStart = c.pos;
    }
    c.pos = iterStart;
    c.cut = outerCut || anyCut;
    if (out != nullptr) *out = ops.empty() ? first : ast::Expression::arith(first, std::move(ops));
    return true;
  }
};

}  // namespace

void detail::define(Rules& r, const parser::Grammar& g) {
  using parser::kw;
  using parser::tok;

  // ---- infix levels --------------------------------------------------------
  auto levels = std::make_shared<InfixLevels>();
  levels->ops[kOr] = kw("or");
  levels->ops[kAnd] = kw("and");
  // "<=" and ">=" before "<" and ">": the longer operator wins.
  // The quiet run tries only the operators that begin with the character there.
  levels->ops[kRel] = parser::guardedChoice<Terminal>({{tok("<="), "<"},
                                                       {tok(">="), ">"},
                                                       {tok("=="), "="},
                                                       {tok("!="), "!"},
                                                       {tok("<"), "<"},
                                                       {tok(">"), ">"}});
  levels->ops[kAddSub] = parser::guardedChoice<Terminal>({{tok("+"), "+"}, {tok("-"), "-"}});
  levels->ops[kDivMul] = parser::guardedChoice<Terminal>(
      {{tok("*"), "*"}, {tok("/"), "/"}, {tok("%"), "%"}, {kw("mod"), "m"}});
  levels->operand = r.unaryOpExpression.p();
  const auto infix = [&](Level k, P<ExprPtr> composed) {
    return P<ExprPtr>(std::make_shared<InfixNode>(k, std::move(composed), levels));
  };
  const auto chainLevel = [&](Level k, const Rule<ExprPtr>& operand) {
    return infix(k, chain(operand, levels->ops[k], kOpFirsts[k]));
  };
  r.orExpression = chainLevel(kOr, r.andExpression);
  r.andExpression = chainLevel(kAnd, r.relExpression);
  r.relExpression = infix(
      kRel, map(seq(r.addSubExpression, opt(parser::guarded(seq(levels->ops[kRel], cut(), r.addSubExpression),
                                                            kOpFirsts[kRel]))),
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
  r.unaryChain = alt(parser::guardedBy(map(seq(r.unaryOperator, r.unaryChain),
                         [](Terminal&& op, ExprPtr&& operand) -> ExprPtr {
                           return make<ast::UnaryOpExpression>(std::move(op), std::move(operand));
                         }), mayBeUnaryOperator),
                     seq(cut(), r.factorExpression));
  r.unaryOpExpression = r.unaryChain.p();
  // Each alternative is skipped at once in the quiet run where its first token
  // cannot begin.
  using parser::guarded;
  r.factorExpression = parser::guardedChoice<ExprPtr>({{asExpr(r.boolLiteralExpression), "tf"},
                                                       {asExpr(r.calledLiteralExpression), "c"},
                                                       {asExpr(r.stringLiteralExpression), "\""},
                                                       {asExpr(r.elapsedNoArgExpression), "e"},
                                                       {asExpr(r.numberExpression), kNumberFirst},
                                                       {asExpr(r.customUriExpression), "c"},
                                                       {asExpr(r.idExpression), parser::kIdentFirst},
                                                       {asExpr(r.parenExpression), "("}});
  r.parenExpression = map(seq(tok("("), cut(), r.orExpression, tok(")")),
                          [](Terminal&& l, ExprPtr&& e, Terminal&& rp) {
                            return make<ast::ParenExpression>(std::move(l), std::move(e),
                                                              std::move(rp));
                          });

  // Literals, names and arrays are built in files of their own, so that no
  // one compile holds the templates of the whole expression grammar.
  defineLiterals(r, g);
  defineArrays(r, g);
}

const Rules& rules() { return parser::grammar().expr; }

}  // namespace orvalin::exprParser
