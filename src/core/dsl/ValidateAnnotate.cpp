/*
 * Turns what the validator has found into annotations on the source. Most functions ask
 * annotates() first and build the record only when it is wanted, so a source that takes none costs
 * no allocation. Nodes and single tokens are both wrapped in CoveredNode, which lets one
 * annotation kind serve either.
 */
#include "core/dsl/ValidateAnnotate.h"

#include "core/dsl/Smart.h"

namespace orvalin::dsl::annotate {

// Forwards without asking annotates(), as no record is built on this side.
void keyword(OrvalinSource& source, const ast::Terminal& kw) { source.addSmartKeyword(kw); }

void missionElem(OrvalinSource& source, const ast::Ptr<ast::MissionElem>& elem) {
  if (source.annotates()) source.addSmart(std::make_shared<SmartMissionElem>(elem));
}

void withDefinition(OrvalinSource& source, const ast::Ptr<ast::AstNode>& node, const SymbolEntryPtr& entry) {
  if (source.annotates()) source.addSmart(std::make_shared<SmartWithDefinition>(CoveredNode(node), entry));
}

// Counterpart of the node overload, for a name that is a lone token.
void withDefinition(OrvalinSource& source, const ast::Terminal& token, const SymbolEntryPtr& entry) {
  if (source.annotates()) source.addSmart(std::make_shared<SmartWithDefinition>(CoveredNode(token), entry));
}

void unit(OrvalinSource& source, const ast::Terminal& token, const units::UnitPtr& unit) {
  if (source.annotates()) source.addSmart(std::make_shared<SmartUnit>(CoveredNode(token), unit));
}

void insertFile(OrvalinSource& source, const ast::Terminal& gfile) {
  if (source.annotates()) source.addSmart(std::make_shared<SmartInsert>(gfile));
}

void base(OrvalinSource& source, const ast::Ptr<ast::AstNode>& node,
          const std::optional<std::string>& preamble) {
  if (source.annotates()) source.addSmart(std::make_shared<SmartBase>(CoveredNode(node), preamble));
}

void terminal(OrvalinSource& source, const ast::Terminal& token, const std::optional<std::string>& preamble) {
  if (source.annotates()) source.addSmart(std::make_shared<SmartTerminal>(CoveredNode(token), preamble));
}

// Hands over both the behavior and the setting's identifier, and leaves building the annotation to
// the source.
void behaviorSetting(OrvalinSource& source, const ast::Ptr<ast::Behavior>& behavior,
                     const ast::Ptr<ast::IdExpression>& id) {
  source.addSmartBehaviorSetting(behavior, id);
}

}  // namespace orvalin::dsl::annotate
