#pragma once
// The source formatter: rebuilds the text of a parsed source in the one
// canonical layout, from the tree's tokens and the whitespace and comments
// each token carries. It never reads the text between tokens, except for the
// interior of a ranged array literal, which it copies.
//
// A formatter is made for one call and only reads the tree. The result ends
// with exactly one line feed; whether it parses again is the caller's check.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dsl/OrvalinSource.h"
#include "core/parsing/ast/Ast.h"
#include "core/source/SourceText.h"

namespace orvalin::format {

/// A keyword token printed in its canonical spelling.
struct Kw {
  const ast::Terminal& t;
  /// The keyword lower-cased, through the table of mixed-case keywords.
  std::string pretty() const;
};

class Prettify {
 public:
  /// The whole formatted text of `top`, parsed from `source`.
  static std::string apply(const dsl::OrvalinSource& source, const ast::OrvalinTopLevel& top,
                           bool simplifyBehaviorSettings);

  Prettify(const dsl::OrvalinSource& source, bool simplifyBehaviorSettings);
  std::string apply(const ast::OrvalinTopLevel& top) const;

  // ---- token printers and comment rules ------------------------------------
  std::string B(const ast::Terminal& t) const;
  std::string B(const ast::Terminal& t, std::string_view text) const;
  std::string B(const Kw& kw) const;
  std::string E(const ast::Terminal& t) const;
  std::string E(const ast::Terminal& t, std::string_view text) const;
  std::string G(const ast::Terminal& t) const;
  std::string W(const ast::Terminal& t, bool trimEnd = false) const;
  std::string W(const ast::Terminal& t, bool trimEnd, std::string_view text) const;
  std::string M(const Kw& kw) const;
  std::string pre(const ast::Terminal& t, bool atLineStart) const;
  /// The token's text as the source spells it.
  std::string asWritten(const ast::Terminal& t) const;
  std::string post(std::string_view ws, bool trimEnd) const;
  static std::string doComments(std::string_view ws, bool closing);
  static std::string I(std::string_view text, bool trim, std::string_view indent);
  /// A block's text trimmed and indented by the unit, its comment lines
  /// first given the line breaks they need.
  std::string I(std::string_view text) const;
  static std::string doubleNewLine(const std::vector<std::string>& texts);
  std::string doDescription(const ast::Terminal& t) const;
  static std::string doDescription(std::string_view text);

  // ---- missions, sections, run groups --------------------------------------
  std::string doMissionType(const ast::MissionType& m) const;
  std::string doAggregateType(const ast::AggregateType& a) const;
  std::string doAggregateMacro(const ast::AggregateMacro& x) const;
  std::string doMaTypeChoices(std::span<const ast::Ptr<ast::MATypeChoice>> choices) const;
  std::string doDefineArgs(const ast::DefineArgs& d) const;
  std::string pDefineArgType(const ast::DefineArgType& arg) const;
  std::string doArrayDeclaration(const std::optional<ast::Ptr<ast::ArrayDeclType>>& opt) const;
  std::string doTestCode(const ast::TestCode& t) const;
  std::string doRunInGroup(const ast::RunInGroup& r) const;
  std::string doRunInGroupChoice(const ast::OptToken& kw, const ast::RunInGroupChoice& c) const;
  std::string doRepeatGetsChoice(const ast::RepeatGetsChoice& r) const;
  std::string doEndRunGroup(const ast::EndRunGroup& e) const;
  std::string doDescValueClauseType(const ast::DescValueClauseType& c) const;
  std::string doTimeoutType(const ast::TimeoutType& t) const;
  std::string pIntPer(const ast::IntervalOrPeriodChoice& c) const;

  // ---- expressions ---------------------------------------------------------
  std::string doExpression(const ast::Expression& e) const;
  std::string doArithExpression(const ast::ArithExpression& a) const;
  std::string doIdExpression(const ast::IdExpression& i) const;
  std::string doArrayAccess(const std::optional<ast::Ptr<ast::ArrayAccessType>>& a) const;
  std::string doCustomUriExpression(const ast::CustomUriExpression& c) const;
  std::string doQidOrIdExpression(const ast::QidOrIdExpression& q) const;

  // ---- statements ----------------------------------------------------------
  std::string doStatement(const ast::MATypeChoice& choice) const;
  std::string doAssignType(const ast::AssignType& a) const;
  std::string doTouchType(const ast::TouchType& t) const;
  std::string doCallType(const ast::CallType& c) const;
  std::string doCallPriority(const ast::CallPriority& p) const;
  std::string doIdGetsString(const ast::IdGetsString& i) const;
  std::string doBehavior(const ast::Behavior& b) const;
  std::string doSettingType(std::string_view behaviorId, const ast::SettingType& s) const;
  std::string choice1(const ast::SettingTypeChoice1& s, std::string_view behaviorId) const;
  std::string choice2(const ast::SettingTypeChoice2& s) const;
  std::string doInsertType(const ast::InsertType& i) const;
  std::string doInsertStatement(const ast::InsertStatement& s) const;
  std::string doReadDataType(const ast::ReadDataType& r) const;
  std::string doReadDatum(const ast::ReadDatumType& r) const;
  std::string doSendDataType(const ast::SendDataType& s) const;
  std::string doSendDataDestination(const ast::SendDataDestination& d) const;
  std::string doService(const ast::Service& s) const;
  std::string doSyslogType(const ast::SyslogType& s) const;
  std::string doSyslogFragment(const ast::SyslogFragment& f) const;

  /// The short name of a set or outputArg setting that repeats its behavior's
  /// name, when simplification is on; else `written` unchanged.
  std::string adjustBehaviorSetting(std::string_view written, std::string_view behaviorId,
                                    const ast::IdExpression& id) const;

 private:
  // A block's header, its sections one empty line apart two blanks deeper,
  // and its closing token alone on the last line.
  std::string block(std::string header, const std::vector<std::string>& sections,
                    const ast::Terminal& close) const;
  std::string contentBlock(const ast::Terminal& open, const std::vector<std::string>& contents,
                           const ast::Terminal& close) const;
  std::string explicitArray(const ast::ArrayExplicitExpression& x) const;
  std::string rangedArray(const ast::ArrayRangesExpression& x) const;

  const dsl::OrvalinSource& source_;
  bool simplify_;
  // Marks the end of a same-line comment, so that a token laid out after it
  // on the same line can be moved to the next line at the end; a text that
  // the source does not hold.
  std::string commentEnd_;
  // Marks where the comment lines before a token begin, so that they start a
  // line of their own wherever the layout put the token.
  std::string commentLine_;
  // The source's offsets, made on first need (ranged array literals).
  mutable std::optional<core::SourceText> sourceText_;
};

}  // namespace orvalin::format
