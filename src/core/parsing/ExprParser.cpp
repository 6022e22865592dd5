#include "core/parsing/ExprParser.h"

#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/parsing/Lx.h"
#include "core/parsing/Parser.h"
#include "core/parsing/Ws.h"

namespace orvalin::exprParser {

using namespace peg;
using ast::make;

namespace {

/// Widens a rule's node to an Expression, for the choices among operands.
template <class T>
P<ExprPtr> asExpr(const Rule<Ptr<T>>& r) {
  return map(r, [](Ptr<T>&& p) -> ExprPtr { return p; });
}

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
bool mayBeUnaryOperator(std::string_view text, size_t pos) {
  const std::string_view word = parser::detail::wordAt(text, pos);
  return word == "abs" || word == "isNaN" || word == "not" || word == "elapsed";
}

/// Where a number or a "$" reference can begin: a sign, a digit, ".", the
/// not-a-number word in any letter case, "$".
constexpr std::string_view kNumberFirst = "+-.0123456789nN$";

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
    if (out != nullptr) *out = ast::Expression::arith(std::move(first), std::move(ops));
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
  levels->ops[kRel] = alt(tok("<="), tok(">="), tok("=="), tok("!="), tok("<"), tok(">"));
  levels->ops[kAddSub] = alt(tok("+"), tok("-"));
  levels->ops[kDivMul] = alt(tok("*"), tok("/"), tok("%"), kw("mod"));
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

  // ---- literal operands ----------------------------------------------------
  auto boolLit = [](Terminal&& t) { return make<ast::BoolLiteralExpression>(std::move(t)); };
  r.boolLiteralExpression = map(alt(kw("true"), kw("false")), boolLit);
  r.calledLiteralExpression = map(kw("called"), boolLit);
  r.stringLiteralExpression = map(g.quotedId, [](Terminal&& t) {
    return make<ast::StringLiteralExpression>(std::move(t));
  });
  r.numberExpression = map(seq(alt(ws::terminal(lx::number()), ws::terminal(lx::dollarId())),
                               cut(), g.unit),
                           [](Terminal&& value, Terminal&& unit) {
                             return make<ast::NumberExpression>(std::move(value), std::move(unit));
                           });
  r.elapsedNoArgExpression = map(r.elapsed_, [](Terminal&& t) {
    return make<ast::ElapsedNoArgExpression>(std::move(t));
  });
  r.customUriExpression = map(seq(kw("customUri"), cut(), g.quotedId),
                              [](Terminal&& q, Terminal&& id) {
                                return make<ast::CustomUriExpression>(std::move(q), std::move(id));
                              });

  // ---- names -----------------------------------------------------------------
  r.colonPrefixed = map(seq(g.identifier, tok(":")), [](Terminal&& p, Terminal&& colon) {
    return make<ast::ColonPrefixed>(std::move(p), std::move(colon));
  });
  // Most names carry no prefix: look for the ":" before reading the name twice.
  r.idExpression = map(seq(opt(parser::guardedBy(r.colonPrefixed, parser::detail::mayBeColonPrefix)),
                           g.identifier, opt(guarded(g.arrayAccess, "["))),
                       [](std::optional<Ptr<ast::ColonPrefixed>>&& ps, Terminal&& gid,
                          std::optional<Ptr<ast::ArrayAccessType>>&& aa, Ctx& c) {
                         if (ps) parser::accumulators(c).otherPrefixes.insert((*ps)->prefix);
                         return make<ast::IdExpression>(std::move(ps), std::move(gid),
                                                        std::move(aa));
                       });
  r.defineArgExpression = parser::guardedChoice<ExprPtr>({{asExpr(r.boolLiteralExpression), "tf"},
                                                          {asExpr(r.numberExpression), kNumberFirst},
                                                          {asExpr(r.customUriExpression), "c"},
                                                          {asExpr(r.idExpression), parser::kIdentFirst}});

  // ---- array literals ----------------------------------------------------------
  r.arrayExpression =
      alt(map(r.arrayExplicitExpression,
              [](Ptr<ast::ArrayExplicitExpression>&& a) -> Ptr<ast::ArrayExpression> { return a; }),
          map(r.arrayRangesExpression,
              [](Ptr<ast::ArrayRangesExpression>&& a) -> Ptr<ast::ArrayExpression> { return a; }));
  r.arrayExplicitExpression =
      map(seq(tok("["), r.defineArgExpression, rep(guarded(seq(drop(tok(",")), r.defineArgExpression), ",")),
              tok("]")),
          [](Terminal&& l, ExprPtr&& first, std::vector<ExprPtr>&& more, Terminal&& rb) {
            std::vector<ExprPtr> elements;
            elements.reserve(more.size() + 1);
            elements.push_back(std::move(first));
            for (auto& e : more) elements.push_back(std::move(e));
            return make<ast::ArrayExplicitExpression>(std::move(l), std::move(elements),
                                                      std::move(rb));
          });
  // The trailing comma is a bare literal: it must follow the last entry's own
  // trailing whitespace directly.
  r.arrayRangesExpression =
      map(seq(tok("{"), r.indexRangeAssignment, rep(guarded(seq(drop(tok(",")), r.indexRangeAssignment), ",")),
              opt(lit(",")), tok("}")),
          [](Terminal&& open, Ptr<ast::IndexRangeAssignment>&& first,
             std::vector<Ptr<ast::IndexRangeAssignment>>&& more, Terminal&& close) {
            std::vector<Ptr<ast::IndexRangeAssignment>> iras;
            iras.reserve(more.size() + 1);
            iras.push_back(std::move(first));
            for (auto& e : more) iras.push_back(std::move(e));
            return make<ast::ArrayRangesExpression>(std::move(open), std::move(iras),
                                                    std::move(close));
          });
  r.indexRangeAssignment =
      map(seq(r.indexRange, tok(":"),
              alt(seq(ahead(tok("[")), asExpr(r.arrayExplicitExpression)), r.defineArgExpression.p())),
          [](Ptr<ast::IndexRange>&& range, Terminal&& gets, ExprPtr&& value) {
            return make<ast::IndexRangeAssignment>(std::move(range), std::move(gets),
                                                   std::move(value));
          });
  r.indexRange = map(seq(g.digits, tok(".."), g.digits),
                     [](Terminal&& lo, Terminal&& dots, Terminal&& hi) {
                       return make<ast::IndexRange>(std::move(lo), std::move(dots), std::move(hi));
                     });
}

const Rules& rules() { return parser::grammar().expr; }

}  // namespace orvalin::exprParser
