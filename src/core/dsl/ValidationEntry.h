#pragma once
// The one door from the compile facade into the semantic check: builds the
// validator over a parsed source and runs the check of its root element.
#include <memory>

#include "core/dsl/Efmi.h"
#include "core/dsl/OrvalinSource.h"
#include "core/parsing/ast/Ast.h"

namespace orvalin::dsl {

class NameResolver;
class InsertCompiler;

/// Checks `topLevel` (parsed from `source`) with `nr`; annotations go to
/// `source`; inserted missions are compiled through `inserts`. Every problem
/// the source holds is the FailureAstValidationResult's error.
AstValidationResult validateTopLevel(const ast::TopLevelPtr& topLevel, const OrvalinSourcePtr& source,
                                     std::shared_ptr<NameResolver> nr, InsertCompiler& inserts);

}  // namespace orvalin::dsl
