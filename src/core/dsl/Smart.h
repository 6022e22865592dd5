#pragma once
// Source annotations: what one stretch of a mission source means once the
// semantic check has understood it. The language server shows their Markdown
// as hover text over `sir()` and follows their fields for go to definition.
//
// Every annotation is made with its declared fields and attached at once to
// the source under check (OrvalinSource::addSmart or a shorthand), which sets
// its owning source. Equality, hash and printed form cover the declared fields
// only, never the owning source.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/dsl/OrvalinSource.h"
#include "core/dsl/SmartInterface.h"
#include "core/dsl/Symbols.h"
#include "core/info/KelvaneDef.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/ast/Units.h"

namespace orvalin::dsl {

/// A node an annotation covers: a tree node or a token held by value.
class CoveredNode {
 public:
  CoveredNode(ast::Ptr<ast::AstNode> node);  // NOLINT: implicit by design
  CoveredNode(const ast::Terminal& token);   // NOLINT: implicit by design
  const ast::AstNode& node() const;
  bool operator==(const CoveredNode& o) const;
  size_t hash() const;

 private:
  ast::Ptr<ast::AstNode> node_;
  std::optional<ast::Terminal> token_;
};

/// hash, toString and sameFields of an annotation record over the fields
/// its `fields()` ties, in order: hash folds theirs, the text is
/// Kind(field,...), equality compares them (the values behind handles).
/// Defined for each record in Smart.cpp.
template <class Record> class SmartFields : public Smart {
 public:
  size_t hash() const override;
  std::string toString() const override;

 protected:
  bool sameFields(const Smart& o) const override;
};

/// A keyword token.
class SmartKeyword final : public SmartFields<SmartKeyword> {
 public:
  explicit SmartKeyword(ast::Terminal kw);
  const ast::Terminal kw;

  Kind kind() const override { return Kind::Keyword; }
  const ast::AstNode* astNode() const override { return &kw; }
  std::string getMarkdown() const override;
  auto fields() const { return std::tie(kw); }
};

/// A mission or aggregate header: keyword through name.
class SmartMissionElem final : public SmartFields<SmartMissionElem> {
 public:
  explicit SmartMissionElem(ast::Ptr<ast::MissionElem> missionElem);
  const ast::Ptr<ast::MissionElem> missionElem;

  Kind kind() const override { return Kind::MissionElem; }
  const ast::AstNode* astNode() const override { return &*missionElem; }
  std::optional<std::string> markdownPreamble() const override;
  SourceIndexRange sir() const override;
  auto fields() const { return std::tie(missionElem); }
};

/// A behavior statement: keyword through behavior id.
class SmartBehavior final : public SmartFields<SmartBehavior> {
 public:
  explicit SmartBehavior(ast::Ptr<ast::Behavior> behavior);
  const ast::Ptr<ast::Behavior> behavior;

  Kind kind() const override { return Kind::Behavior; }
  const ast::AstNode* astNode() const override { return &*behavior; }
  std::optional<std::string> markdownPreamble() const override;
  SourceIndexRange sir() const override;
  auto fields() const { return std::tie(behavior); }
};

/// A setting name inside a behavior block whose resolvedBehavior is set.
class SmartBehaviorSetting final : public SmartFields<SmartBehaviorSetting> {
 public:
  SmartBehaviorSetting(ast::Ptr<ast::Behavior> behavior, ast::Ptr<ast::IdExpression> idExpression);
  const ast::Ptr<ast::Behavior> behavior;
  const ast::Ptr<ast::IdExpression> idExpression;

  Kind kind() const override { return Kind::BehaviorSetting; }
  const ast::AstNode* astNode() const override { return &*idExpression; }
  std::optional<std::string> markdownPreamble() const override;
  SourceIndexRange sir() const override;
  auto fields() const { return std::tie(behavior, idExpression); }
};

/// An argument or output definition; the target of SmartWithDefinition.
/// Keeps copies of what its range and hover text need rather than the node,
/// which refers back to it through its symbol entry.
class SmartDefineArg final : public Smart {
 public:
  SmartDefineArg(const ast::DefineArgType& definition, bool isOutput, std::optional<std::string> preamble);
  const std::string name;  ///< the defined name
  const bool isOutput;
  const std::optional<std::string> preamble;
  /// Start of the name; end of the value; end of the description or value.
  const int32_t index;
  const int32_t valueIndexLim;
  const int32_t indexLim;
  /// The description's long-string token text, quotes included.
  const std::optional<std::string> description;

  Kind kind() const override { return Kind::DefineArg; }
  const ast::AstNode* astNode() const override { return nullptr; }
  std::string getMarkdown() const override;
  SourceIndexRange sir() const override { return {index, indexLim}; }
  size_t hash() const override;
  std::string toString() const override;

 protected:
  bool sameFields(const Smart& o) const override;
};

/// A use of a mission symbol; hover shows its definition.
class SmartWithDefinition final : public SmartFields<SmartWithDefinition> {
 public:
  SmartWithDefinition(CoveredNode node, SymbolEntryPtr definitionSymbolEntry);
  const CoveredNode node;
  const SymbolEntryPtr definitionSymbolEntry;

  Kind kind() const override { return Kind::WithDefinition; }
  const ast::AstNode* astNode() const override { return &node.node(); }
  std::string getMarkdown() const override;
  auto fields() const { return std::tie(node, definitionSymbolEntry); }
};

/// A prefixed identifier: an element, vehicle definition or universal.
class SmartExternalDef final : public SmartFields<SmartExternalDef> {
 public:
  SmartExternalDef(ast::Ptr<ast::IdExpression> idExpr, QID qid);
  const ast::Ptr<ast::IdExpression> idExpr;
  const QID qid;

  Kind kind() const override { return Kind::ExternalDef; }
  const ast::AstNode* astNode() const override { return &*idExpr; }
  std::string getMarkdown() const override;
  /// The part of the hover text after the code block.
  std::string getDoc() const;
  /// getDoc for a prefix other than "Universal".
  std::string getDocPrefix() const;
  auto fields() const { return std::tie(idExpr, qid); }
};

/// The file-name token of an insert statement.
class SmartInsert final : public SmartFields<SmartInsert> {
 public:
  explicit SmartInsert(ast::Terminal gfile);
  const ast::Terminal gfile;

  /// The unquoted name with ".orvalin" unless it ends so.
  std::string relUri() const;
  /// The owning source's root, "/", relUri.
  std::string sourceUri() const;

  Kind kind() const override { return Kind::Insert; }
  const ast::AstNode* astNode() const override { return &gfile; }
  std::string getMarkdown() const override;
  auto fields() const { return std::tie(gfile); }
};

/// A unit-name token with its unit.
class SmartUnit final : public SmartFields<SmartUnit> {
 public:
  SmartUnit(CoveredNode node, units::UnitInfo unitInfo);
  /// Shares `unit` (never null): a check keeps one record per unit name.
  SmartUnit(CoveredNode node, units::UnitPtr unit);
  const CoveredNode node;

 private:
  const units::UnitPtr unit_;  // before unitInfo, which refers to it

 public:
  const units::UnitInfo& unitInfo;

  Kind kind() const override { return Kind::Unit; }
  const ast::AstNode* astNode() const override { return &node.node(); }
  std::string getMarkdown() const override;
  auto fields() const { return std::tie(node, unitInfo); }
};

/// A stretch with an optional preamble (syslog pieces). SmartBase and
/// SmartTerminal behave alike and differ in kind only.
class SmartBase : public SmartFields<SmartBase> {
 public:
  SmartBase(CoveredNode node, std::optional<std::string> preamble);
  const CoveredNode node;
  const std::optional<std::string> preamble;

  Kind kind() const override { return Kind::Base; }
  const ast::AstNode* astNode() const override { return &node.node(); }
  std::optional<std::string> markdownPreamble() const override { return preamble; }
  auto fields() const { return std::tie(node, preamble); }
};

class SmartTerminal final : public SmartBase {
 public:
  using SmartBase::SmartBase;
  Kind kind() const override { return Kind::Terminal; }
};

extern template class SmartFields<SmartKeyword>;
extern template class SmartFields<SmartMissionElem>;
extern template class SmartFields<SmartBehavior>;
extern template class SmartFields<SmartBehaviorSetting>;
extern template class SmartFields<SmartWithDefinition>;
extern template class SmartFields<SmartExternalDef>;
extern template class SmartFields<SmartInsert>;
extern template class SmartFields<SmartUnit>;
extern template class SmartFields<SmartBase>;

}  // namespace orvalin::dsl
