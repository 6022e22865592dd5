#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

OptEFMI AstValidator::validateCall(const ast::CallType&) {
  throw std::logic_error("not implemented yet");
}

OptEFMI AstValidator::validateEndRunGroup(const ast::Ptr<ast::EndRunGroup>&) {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
