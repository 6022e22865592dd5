#include "core/dsl/ValidateAnnotate.h"

// The annotation records arrive with the name resolver; until then the checks
// run without attaching any (nothing a compile outcome depends on).

namespace orvalin::dsl::annotate {

void keyword(OrvalinSource&, const ast::Terminal&) {}
void missionElem(OrvalinSource&, const ast::MissionElem&) {}
void withDefinition(OrvalinSource&, const ast::AstNode&, const SymbolEntry&) {}
void unit(OrvalinSource&, const ast::Terminal&, const units::UnitInfo&) {}
void insertFile(OrvalinSource&, const ast::Terminal&) {}
void base(OrvalinSource&, const ast::AstNode&, const std::optional<std::string>&) {}
void terminal(OrvalinSource&, const ast::Terminal&, const std::optional<std::string>&) {}
void behaviorSetting(OrvalinSource&, const ast::Behavior&, const ast::IdExpression&) {}

}  // namespace orvalin::dsl::annotate
