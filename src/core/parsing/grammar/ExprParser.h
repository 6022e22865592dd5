#pragma once
// The expression grammar of Orvalin: operator precedence from "or" down to the
// operands, prefix operators, parentheses, literal operands, identifiers with
// prefixes and array access, and the two array literals.
//
// The rules are members of one object built once, inside the mission grammar
// (`parser::grammar().expr`), because both grammars refer to each other: the
// expressions use the token rules, `unit` and `arrayAccess` of `parser`, and
// the mission and statement grammars use these rules. Every rule that shows a
// name in failure traces is a named `peg::Rule`.
#include "core/parsing/ast/Ast.h"
#include "core/parsing/peg/Peg.h"

namespace orvalin::parser {
struct Grammar;
}

namespace orvalin::exprParser {

using ast::ExprPtr;
using ast::Ptr;
using ast::Terminal;
template <class T> using Rule = peg::Rule<T>;

}  // namespace orvalin::exprParser

// Every file that sees the rule objects would otherwise instantiate each
// rule type's constructor and node; they are instantiated once, in
// ExprParser.cpp.
// clang-format off
#define ORVALIN_EXPR_RULE_TYPES(X)                                                   \
  X(ast::ExprPtr) X(ast::Terminal) X(ast::Ptr<ast::ParenExpression>)                 \
  X(ast::Ptr<ast::BoolLiteralExpression>) X(ast::Ptr<ast::StringLiteralExpression>)  \
  X(ast::Ptr<ast::NumberExpression>) X(ast::Ptr<ast::ElapsedNoArgExpression>)        \
  X(ast::Ptr<ast::CustomUriExpression>) X(ast::Ptr<ast::IdExpression>)               \
  X(ast::Ptr<ast::ColonPrefixed>) X(ast::Ptr<ast::ArrayExpression>)                  \
  X(ast::Ptr<ast::ArrayExplicitExpression>) X(ast::Ptr<ast::ArrayRangesExpression>)  \
  X(ast::Ptr<ast::IndexRangeAssignment>) X(ast::Ptr<ast::IndexRange>)
// clang-format on
namespace orvalin {
ORVALIN_EXPR_RULE_TYPES(ORVALIN_PEG_EXTERN_RULE)
}  // namespace orvalin

namespace orvalin::exprParser {

struct Rules {
  // Infix levels, loosest first. A chain is one flat ArithExpression.
  Rule<ExprPtr> orExpression{"orExpression"};
  Rule<ExprPtr> andExpression{"andExpression"};
  Rule<ExprPtr> relExpression{"relExpression"};
  Rule<ExprPtr> addSubExpression{"addSubExpression"};
  Rule<ExprPtr> divMulExpression{"divMulExpression"};

  // Operands. Every operand starts at a commit point.
  Rule<ExprPtr> unaryOpExpression{"unaryOpExpression"};
  /// Internal: one prefix operator per rule level, so that a chain of prefix
  /// operators counts toward the grammar's nesting bound.
  Rule<ExprPtr> unaryChain;
  Rule<Terminal> unaryOperator{"unaryOperator"};
  Rule<ExprPtr> factorExpression{"factorExpression"};
  Rule<Ptr<ast::ParenExpression>> parenExpression{"parenExpression"};

  // Literal operands.
  Rule<Ptr<ast::BoolLiteralExpression>> boolLiteralExpression{"boolLiteralExpression"};
  Rule<Ptr<ast::BoolLiteralExpression>> calledLiteralExpression{"calledLiteralExpression"};
  Rule<Ptr<ast::StringLiteralExpression>> stringLiteralExpression{"stringLiteralExpression"};
  /// A number or "$" reference, a commit point, then its required unit.
  Rule<Ptr<ast::NumberExpression>> numberExpression{"numberExpression"};
  Rule<Ptr<ast::ElapsedNoArgExpression>> elapsedNoArgExpression{"elapsedNoArgExpression"};
  /// The prefix operator "elapsed" (never the operand "elapsed_").
  Rule<Terminal> elapsed{"elapsed"};
  /// The keyword token "elapsed_"; no name of its own in traces.
  peg::P<Terminal> elapsed_;
  /// "customUri", a commit point, a quoted string.
  Rule<Ptr<ast::CustomUriExpression>> customUriExpression{"customUriExpression"};

  // Names. No commit point: a failure lets the caller try something else.
  /// [prefix ":"] identifier ["[" index "]"]; records the prefix in
  /// otherPrefixes when it succeeds.
  Rule<Ptr<ast::IdExpression>> idExpression{"idExpression"};
  Rule<Ptr<ast::ColonPrefixed>> colonPrefixed{"colonPrefixed"};
  /// The restricted value of argument defaults and array elements: a boolean,
  /// a number with its unit, a customUri operand or an identifier expression.
  Rule<ExprPtr> defineArgExpression{"defineArgExpression"};

  // Array literals (no commit point of their own).
  Rule<Ptr<ast::ArrayExpression>> arrayExpression{"arrayExpression"};
  Rule<Ptr<ast::ArrayExplicitExpression>> arrayExplicitExpression{"arrayExplicitExpression"};
  Rule<Ptr<ast::ArrayRangesExpression>> arrayRangesExpression{"arrayRangesExpression"};
  Rule<Ptr<ast::IndexRangeAssignment>> indexRangeAssignment{"indexRangeAssignment"};
  Rule<Ptr<ast::IndexRange>> indexRange{"indexRange"};
};

/// The expression rules (builds the whole grammar on first use).
const Rules& rules();

namespace detail {
/// Defines the bodies of `r` over the token rules of `g`; called once by the
/// Grammar constructor.
void define(Rules& r, const parser::Grammar& g);
}  // namespace detail

}  // namespace orvalin::exprParser
