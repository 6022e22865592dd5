#pragma once
// The annotations the statement and expression checks attach to the source,
// one short call each.
#include <memory>
#include <optional>
#include <string>

#include "core/dsl/OrvalinSource.h"
#include "core/dsl/Symbols.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/ast/Units.h"

namespace orvalin::dsl::annotate {

/// SmartKeyword of a keyword token.
void keyword(OrvalinSource& source, const ast::Terminal& kw);
/// SmartMissionElem, once the whole element passed.
void missionElem(OrvalinSource& source, const ast::Ptr<ast::MissionElem>& elem);
/// SmartWithDefinition: the node (or token) leads to the symbol's definition.
void withDefinition(OrvalinSource& source, const ast::Ptr<ast::AstNode>& node, const SymbolEntryPtr& entry);
void withDefinition(OrvalinSource& source, const ast::Terminal& token, const SymbolEntryPtr& entry);
/// SmartUnit of a unit-name token.
void unit(OrvalinSource& source, const ast::Terminal& token, const units::UnitPtr& unit);
/// SmartInsert of an insert's file-name token.
void insertFile(OrvalinSource& source, const ast::Terminal& gfile);
/// SmartBase of any node, with an optional hover preamble.
void base(OrvalinSource& source, const ast::Ptr<ast::AstNode>& node,
          const std::optional<std::string>& preamble);
/// SmartTerminal of one token, with an optional hover preamble.
void terminal(OrvalinSource& source, const ast::Terminal& token, const std::optional<std::string>& preamble);
/// SmartBehaviorSetting of a behavior and one of its entry names.
void behaviorSetting(OrvalinSource& source, const ast::Ptr<ast::Behavior>& behavior,
                     const ast::Ptr<ast::IdExpression>& id);

}  // namespace orvalin::dsl::annotate
