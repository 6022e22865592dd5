#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

OptEFMI AstValidator::validateBehavior(const ast::Ptr<ast::Behavior>&) {
  throw std::logic_error("not implemented yet");
}

OptEFMI AstValidator::validateRunInGroup(const ast::RunInGroup&) {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
