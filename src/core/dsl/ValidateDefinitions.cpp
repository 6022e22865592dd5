#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

OptEFMI AstValidator::validateDefineArgs(const ast::DefineArgs&, bool) {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
