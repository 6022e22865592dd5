#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

UnitOr AstValidator::validateIdExpression(const ast::Ptr<ast::IdExpression>&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateIdExpressionNoPrefix(const ast::Ptr<ast::IdExpression>&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateColonPrefixedIdExpression(const ast::Ptr<ast::IdExpression>&, const std::string&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateIdQualifiedExpression(const ast::CustomUriExpression&) {
  throw std::logic_error("not implemented yet");
}

bool AstValidator::unitFilter(const std::string&, const SymbolEntry&, const std::string&) {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
