#include "core/parsing/grammar/ExprParser.h"
#include "core/parsing/grammar/ExprParserParts.h"

#include <cctype>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "core/parsing/grammar/Parser.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"
#include "core/parsing/peg/InfixLevels.h"

namespace orvalin {
ORVALIN_EXPR_RULE_TYPES(ORVALIN_PEG_INSTANTIATE_RULE)
}  // namespace orvalin

namespace orvalin::exprParser {

using namespace peg;
using ast::make;
using detail::asExpr;

void detail::define(Rules& r, const parser::Grammar& g) {
  using parser::kw;
  using parser::tok;

  // ---- infix levels --------------------------------------------------------
  // Each level's operators, tried in this order: "<=" and ">=" before "<"
  // and ">", the longer operator wins.
  const auto ops = [](std::initializer_list<std::string_view> texts) {
    std::vector<P<Terminal>> choice;
    for (std::string_view t : texts)
      choice.push_back(std::isalpha(static_cast<unsigned char>(t[0])) ? kw(t) : tok(t));
    return choice.size() == 1 ? choice[0] : parser::guardedChoice<Terminal>(choice);
  };
  // A chain is one flat ArithExpression; a comparison takes one pair.
  const auto arith = [](ExprPtr&& first, std::vector<ast::OpPair>&& pairs) {
    return ast::Expression::arith(std::move(first), pairs);
  };
  const auto rel = [](ExprPtr&& left, std::vector<ast::OpPair>&& pairs) {
    return ast::Expression::rel(std::move(left), std::move(pairs.front()));
  };
  peg::defineInfixLevels<ws::Trivia, ExprPtr, Terminal>(
      {{&r.orExpression, ops({"or"}), -1, arith},
       {&r.andExpression, ops({"and"}), -1, arith},
       {&r.relExpression, ops({"<=", ">=", "==", "!=", "<", ">"}), 1, rel},
       {&r.addSubExpression, ops({"+", "-"}), -1, arith},
       {&r.divMulExpression, ops({"*", "/", "%", "mod"}), -1, arith}},
      r.unaryOpExpression.p());

  // ---- operands ------------------------------------------------------------
  r.elapsed_ = kw("elapsed_");
  r.elapsed = seq(notAhead(r.elapsed_), kw("elapsed"));
  r.unaryOperator = alt(kw("abs"), kw("isNaN"), kw("not"), r.elapsed.p());
  // unaryOperator* commit factor, written as a recursion so that every prefix
  // operator is one rule level: the operator written first is the outermost
  // node, and an absurdly long chain hits the nesting bound instead of the
  // stack (here or in whatever later walks the tree).
  const auto prefixed = parser::keywordGuarded(
      map(seq(r.unaryOperator, r.unaryChain), [](Terminal&& op, ExprPtr&& operand) -> ExprPtr {
        return make<ast::UnaryOpExpression>(std::move(op), std::move(operand));
      }));
  // The quiet run skips the prefixed alternative where no operator can begin.
  r.unaryChain = parser::guardedChoice<ExprPtr>({prefixed, seq(cut(), r.factorExpression)});
  r.unaryOpExpression = r.unaryChain.p();
  // Each alternative is skipped at once in the quiet run where its first token
  // cannot begin.
  r.factorExpression = parser::guardedChoice<ExprPtr>(
      {asExpr(r.boolLiteralExpression), asExpr(r.calledLiteralExpression), asExpr(r.stringLiteralExpression),
       asExpr(r.elapsedNoArgExpression), asExpr(r.numberExpression), asExpr(r.customUriExpression),
       asExpr(r.idExpression), asExpr(r.parenExpression)});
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
