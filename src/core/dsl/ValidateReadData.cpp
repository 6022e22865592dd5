// readData and readDatum: strategy names and repeat counts; the rest is
// delegated to the expression, identifier and ending-clause checks.
#include "core/cutil/Text.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/KindCast.h"
#include "core/dsl/ValidateAnnotate.h"

namespace orvalin::dsl {

// Checks run in a fixed order and the first failure ends them, so a source with several problems
// reports one: strategy name, while condition, ending clause, timing, then the identifiers.
// Keywords are annotated ahead of the checks and so stay annotated when one fails.
OptEFMI AstValidator::validateReadData(const ast::ReadDataType& readData) {
  annotate::keyword(*source(), readData.kw);
  if (readData.while_)
    for (const auto& kw : (*readData.while_)->kws) annotate::keyword(*source(), kw);
  if (readData.strategy) {
    const ast::Terminal& token = (*readData.strategy)->str;
    // The name is looked up without its quotes; the error carries this form and the lexeme as
    // written.
    const std::string name = cutil::unquote(lex(token));
    if (!ast::contains(ast::readStrategies(), name))
      return EFMI("Invalid strategy", token.index(), "Recognized strategy", name, lex(token),
                  ast::readStrategies());
  }
  if (readData.while_)
    if (auto e = valExpr((*readData.while_)->expression)) return e;
  if (readData.endRunGroup)
    if (auto e = validateEndRunGroup(*readData.endRunGroup)) return e;
  if (readData.intPerChoice) {
    const auto& timing = *readData.intPerChoice;
    // An interval holds an identifier as well as an expression, and the identifier is reported
    // first; a period has just the expression.
    if (auto interval = ast::as<ast::IntervalChoice>(timing)) {
      if (auto e = errorOpt(validateIdExpression(interval->interval->idExpression))) return e;
      if (auto e = valExpr(interval->interval->expression)) return e;
    } else if (auto period = ast::as<ast::PeriodChoice>(timing)) {
      if (auto e = valExpr(period->expression)) return e;
    }
  }
  for (const auto& id : readData.idExpressions)
    if (auto e = errorOpt(validateIdExpression(id))) return e;
  return std::nullopt;
}

OptEFMI AstValidator::validateReadDatum(const ast::ReadDatumType& readDatum) {
  annotate::keyword(*source(), readDatum.kw);
  if (readDatum.repeat) {
    const ast::RepeatType& repeat = *(*readDatum.repeat)->repeatType;
    // A literal count must convert through int32Of; a count given by id has no digits to convert
    // and skips this test.
    if (!repeat.id && repeat.unsignedInt && !int32Of(*repeat.unsignedInt))
      return EFMI("Not an unsigned integer in repeat", repeat.unsignedInt->index(), "",
                  "Invalid value for unsigned integer", lex(*repeat.unsignedInt));
  }
  if (readDatum.endRunGroup)
    if (auto e = validateEndRunGroup(*readDatum.endRunGroup)) return e;
  // validateIdExpression gives a unit or an error; errorOpt keeps the error and drops the unit.
  return errorOpt(validateIdExpression(readDatum.idExpression));
}

}  // namespace orvalin::dsl
