#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

AstValidationResult AstValidator::validateAggregateType(const ast::Ptr<ast::AggregateType>&) {
  throw std::logic_error("not implemented yet");
}

OptEFMI AstValidator::validateAggregateType0(const ast::Ptr<ast::AggregateType>&) {
  throw std::logic_error("not implemented yet");
}

OptEFMI AstValidator::validateAggregateMacro(const ast::Ptr<ast::AggregateMacro>&) {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
