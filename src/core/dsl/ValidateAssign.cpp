#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

OptEFMI AstValidator::validateAssign(const ast::AssignType&) {
  throw std::logic_error("not implemented yet");
}

OptEFMI AstValidator::leftRightCompatible(const ast::Ptr<ast::IdExpression>&, const SymbolEntry&, const ast::ExprPtr&) {
  throw std::logic_error("not implemented yet");
}

EFMI AstValidator::outputArgRhsError(const ast::IdExpression&, const ast::Behavior&) const {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
