#pragma once
// The annotations the statement and expression checks attach to the source,
// behind one narrow set of calls, so that the checks read the same whatever
// the annotation records look like.
#include <optional>
#include <string>

#include "core/dsl/OrvalinSource.h"
#include "core/parsing/Ast.h"
#include "core/parsing/Units.h"

namespace orvalin::dsl {

struct SymbolEntry;

namespace annotate {

/// SmartKeyword of a keyword token.
void keyword(OrvalinSource& source, const ast::Terminal& kw);
/// SmartMissionElem, once the whole element passed.
void missionElem(OrvalinSource& source, const ast::MissionElem& elem);
/// SmartWithDefinition: the node leads to the symbol's definition.
void withDefinition(OrvalinSource& source, const ast::AstNode& node, const SymbolEntry& entry);
/// SmartUnit of a unit-name token.
void unit(OrvalinSource& source, const ast::Terminal& token, const units::UnitInfo& unit);
/// SmartInsert of an insert's file-name token.
void insertFile(OrvalinSource& source, const ast::Terminal& gfile);
/// SmartBase of any node, with an optional hover preamble.
void base(OrvalinSource& source, const ast::AstNode& node,
          const std::optional<std::string>& preamble);
/// SmartTerminal of one token, with an optional hover preamble.
void terminal(OrvalinSource& source, const ast::Terminal& token,
              const std::optional<std::string>& preamble);
/// SmartBehaviorSetting of a behavior and one of its entry names.
void behaviorSetting(OrvalinSource& source, const ast::Behavior& behavior,
                     const ast::IdExpression& id);

}  // namespace annotate
}  // namespace orvalin::dsl
