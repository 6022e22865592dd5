#pragma once
// Helpers of the generator tests: parse a source, annotate its tree the way
// the semantic check does, and write its XML.
#include <functional>
#include <string>
#include <string_view>

#include "core/parsing/ast/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xmltest {

/// The parse root of `source`; fails the test on a syntax error.
ast::TopLevelPtr parseOrFail(std::string_view source);

/// Marks the identifiers the way the check would for a source whose
/// arguments and outputs are the names `isArg` accepts: isArg, and the
/// declared bounds of array arguments (found among the definitions).
void annotate(const ast::OrvalinTopLevel& top, const std::function<bool(const ast::IdExpression&)>& isArg);
/// Every unprefixed identifier defined in an arguments or output section.
void annotateDefined(const ast::OrvalinTopLevel& top);

/// Makes the packaged vehicle definitions the newest knowledge base once.
void usePackagedUnits();

/// The document of `source` (annotated with annotateDefined), without banner.
std::string xmlOf(std::string_view source);

/// What `xmllint --noout` (namespace-aware) says about `xml`: "" when it
/// passes, warnings included.
std::string xmllintProblems(const std::string& xml);

}  // namespace orvalin::xmltest
