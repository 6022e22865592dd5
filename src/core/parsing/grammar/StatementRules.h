#pragma once
// The rules of the statement grammars and of the behavior and insert block
// grammars, one nested module per statement, as the mission grammar's
// statement lists and tests see them.
//
// Every rule is built once, while the mission grammar builds itself
// (`statements::define`); each module's `define` builds its rules from the
// mission grammar's token rules, shared clauses and expression rules. A rule
// that shows a name in failure traces is a named `peg::Rule`; the statement
// rules themselves share the trace name "apply".
//
// Every statement commits once its keyword has matched (assign and touch once
// the keyword and the optional id clause have matched), so the first word of a
// statement selects the one rule that decides whether it is valid.
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/parsing/ast/Ast.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin::parser {

/// The part of assign and touch after the run group: both braces or neither.
template <class Item> struct StatementBody {
  ast::OptTerminal openBlock;
  std::vector<Item> items;
  ast::OptTerminal closeBlock;
};

}  // namespace orvalin::parser

// The statement grammars' own rule types (see ExprParser.h), instantiated
// once, in Statements.cpp.
// clang-format off
#define ORVALIN_STATEMENT_RULE_TYPES(X)                                                       \
  X(parser::StatementBody<ast::AssignTriple>)                                                 \
  X(parser::StatementBody<ast::Ptr<ast::IdExpression>>)                                       \
  X(std::pair<ast::Ptr<ast::IdGetsString>, std::optional<ast::Ptr<ast::IdGetsString>>>)       \
  X(std::tuple<ast::Terminal, ast::Terminal, std::optional<ast::Ptr<ast::IdGetsString>>>)     \
  X(ast::Ptr<ast::AssignType>) X(ast::Ptr<ast::TouchType>) X(ast::Ptr<ast::CallType>)         \
  X(ast::Ptr<ast::CallPriority>) X(ast::Ptr<ast::ReadDataType>)                               \
  X(ast::Ptr<ast::IntervalOrPeriodChoice>) X(ast::Ptr<ast::IntervalType>)                     \
  X(ast::Ptr<ast::ReadDatumType>) X(ast::Ptr<ast::SendDataType>)                              \
  X(ast::Ptr<ast::SendDataDestination>) X(ast::Ptr<ast::SendDataArgument>)                    \
  X(ast::Ptr<ast::SyslogType>) X(ast::Ptr<ast::SyslogFragment>)                               \
  X(std::vector<ast::SyslogFragPair>) X(std::string) X(peg::Unit)                             \
  X(ast::Ptr<ast::Behavior>) X(ast::Ptr<ast::BehaviorBlock>) X(ast::Ptr<ast::SettingType>)    \
  X(ast::Ptr<ast::IdStr>) X(std::optional<ast::Ptr<ast::InsertBlock>>)                        \
  X(ast::Ptr<ast::InsertBlock>) X(ast::Ptr<ast::InsertStatement>) X(ast::Ptr<ast::InsertType>)
// clang-format on
namespace orvalin {
ORVALIN_STATEMENT_RULE_TYPES(ORVALIN_PEG_EXTERN_RULE)
}  // namespace orvalin

namespace orvalin::parser {

namespace assign {
using Body = StatementBody<ast::AssignTriple>;
struct Rules {
  Rule<Ptr<ast::AssignType>> apply{"apply"};
  Rule<Body> oneAssign{"oneAssign"};
  Rule<Body> blockAssign{"blockAssign"};
};
void define(const Grammar& g, Rules& r);
}  // namespace assign

namespace touch {
using Body = StatementBody<Ptr<ast::IdExpression>>;
struct Rules {
  Rule<Ptr<ast::TouchType>> apply{"apply"};
  Rule<Body> oneTouch{"oneTouch"};
  Rule<Body> blockTouch{"blockTouch"};
};
void define(const Grammar& g, Rules& r);
}  // namespace touch

namespace call {
/// The refId clause and the optional id clause, whichever order they had.
using Clauses = std::pair<Ptr<ast::IdGetsString>, std::optional<Ptr<ast::IdGetsString>>>;
struct Rules {
  Rule<Ptr<ast::CallType>> apply{"apply"};
  Rule<Clauses> refId_idOpt{"refId_idOpt"};
  Rule<Clauses> idOpt_refId{"idOpt_refId"};
  Rule<Ptr<ast::CallPriority>> priority{"priority"};
};
void define(const Grammar& g, Rules& r);
}  // namespace call

namespace readData {
struct Rules {
  Rule<Ptr<ast::ReadDataType>> apply{"apply"};
  Rule<Ptr<ast::DescValueClauseType>> while_{"while_"};
  Rule<Ptr<ast::IntervalOrPeriodChoice>> intPerChoice{"intPerChoice"};
  Rule<Ptr<ast::IntervalOrPeriodChoice>> intervalChoice{"intervalChoice"};
  Rule<Ptr<ast::IntervalType>> interval{"interval"};
  Rule<Ptr<ast::IntervalOrPeriodChoice>> periodChoice{"periodChoice"};
  /// `parser.readDatum`: a rule of the grammar module itself, kept here with
  /// its neighbour.
  Rule<Ptr<ast::ReadDatumType>> readDatum{"readDatum"};
};
void define(const Grammar& g, Rules& r);
/// Define the while and timing clauses (ReadDataClauses.cpp) and
/// `r.readDatum` (ReadDatum.cpp); called by `define`.
void defineClauses(const Grammar& g, Rules& r);
void defineReadDatum(const Grammar& g, Rules& r);
}  // namespace readData

namespace sendData {
struct Rules {
  Rule<Ptr<ast::SendDataType>> apply{"apply"};
  Rule<Ptr<ast::SendDataDestination>> destination{"destination"};
  Rule<Ptr<ast::SendDataArgument>> argument{"argument"};
};
void define(const Grammar& g, Rules& r);
}  // namespace sendData

namespace syslog {
struct Rules {
  Rule<Ptr<ast::SyslogType>> apply{"apply"};
  /// The severity word under "<:severity".
  P<Terminal> severity;
  Rule<Terminal> severityWord{"severity"};
  Rule<Terminal> severityName{"severityName"};
  Rule<Ptr<ast::SyslogFragment>> fragment{"fragment"};
  Rule<Ptr<ast::SyslogFragment>> stringF{"stringF"};
  Rule<Ptr<ast::SyslogFragment>> idF{"idF"};
  Rule<std::vector<ast::SyslogFragPair>> moreFrags{"moreFrags"};
};
void define(const Grammar& g, Rules& r);
}  // namespace syslog

namespace testCode {
struct Rules {
  Rule<Ptr<ast::TestCode>> apply{"apply"};
  /// The raw code: its text exactly as written, up to the closing "}}}".
  Rule<std::string> code{"code"};
  Rule<peg::Unit> item{"item"};
  Rule<peg::Unit> char_{"char"};
  Rule<peg::Unit> escapeSeq{"escapeSeq"};
};
void define(const Grammar& g, Rules& r);
}  // namespace testCode

namespace behavior {
/// The statement's head: keyword, behavior identifier, optional id clause.
using Head = std::tuple<Terminal, Terminal, std::optional<Ptr<ast::IdGetsString>>>;
/// The rules of the block parser: the elements labelled with the behavior's
/// name take it from the statement being parsed (see BlockLabels.h).
struct BlockParser {
  Rule<Ptr<ast::BehaviorBlock>> withBlock{"withBlock"};
  Rule<Ptr<ast::BehaviorBlock>> block{"block"};
  Rule<Ptr<ast::SettingType>> behaviorChoice1{"behaviorChoice1"};
  Rule<Ptr<ast::SettingType>> behaviorChoice1set{"behaviorChoice1set"};
  Rule<Ptr<ast::SettingType>> behaviorChoice1outputArg{"behaviorChoice1outputArg"};
  Rule<Ptr<ast::SettingType>> behaviorChoice2{"behaviorChoice2"};
  Rule<Ptr<ast::IdStr>> idStrIdExpression{"idStrIdExpression"};
  Rule<Ptr<ast::IdStr>> idStrString{"idStrString"};
  Rule<Ptr<ast::IdExpression>> settingIdExpression{"settingIdExpression"};
  Rule<Ptr<ast::IdExpression>> outputArgIdExpression{"outputArgIdExpression"};
};
struct Rules {
  Rule<Ptr<ast::Behavior>> apply{"apply"};
  Rule<Head> preamble{"preamble"};
  BlockParser blockParser;
};
void define(const Grammar& g, Rules& r);
/// Define the block parser (BehaviorBlock.cpp) and its settings
/// (BehaviorSettings.cpp); called by `define` and `defineBlock`.
void defineBlock(const Grammar& g, BlockParser& b);
void defineSettings(const Grammar& g, BlockParser& b);
}  // namespace behavior

namespace insert {
/// The statement's head: keyword, file name, optional id clause.
using Head = std::tuple<Terminal, Terminal, std::optional<Ptr<ast::IdGetsString>>>;
struct BlockParser {
  Rule<std::optional<Ptr<ast::InsertBlock>>> optBlock{"optBlock"};
  Rule<Ptr<ast::InsertBlock>> block{"block"};
  Rule<Ptr<ast::InsertStatement>> statement{"statement"};
  Rule<Ptr<ast::IdExpression>> lhs{"lhs"};
};
struct Rules {
  Rule<Ptr<ast::InsertType>> apply{"apply"};
  Rule<Head> preamble{"preamble"};
  /// The file-name token (the lexical rule carries the name "filename4insert").
  P<Terminal> filename4insert;
  BlockParser blockParser;
};
void define(const Grammar& g, Rules& r);
/// Defines the block parser (InsertBlock.cpp); called by `define`.
void defineBlock(const Grammar& g, BlockParser& b);
}  // namespace insert

namespace maTypeChoice {
struct Rules {
  Rule<Ptr<ast::MATypeChoice>> apply{"apply"};
  Rule<Ptr<ast::MATypeChoice>> cAssign{"cAssign"};
  Rule<Ptr<ast::MATypeChoice>> cTouch{"cTouch"};
  Rule<Ptr<ast::MATypeChoice>> cAggregate{"cAggregate"};
  Rule<Ptr<ast::MATypeChoice>> cBehavior{"cBehavior"};
  Rule<Ptr<ast::MATypeChoice>> cCall{"cCall"};
  Rule<Ptr<ast::MATypeChoice>> cInsert{"cInsert"};
  Rule<Ptr<ast::MATypeChoice>> cReadData{"cReadData"};
  Rule<Ptr<ast::MATypeChoice>> cReadDatum{"cReadDatum"};
  Rule<Ptr<ast::MATypeChoice>> cSendData{"cSendData"};
  Rule<Ptr<ast::MATypeChoice>> cSysLog{"cSysLog"};
  Rule<Ptr<ast::MATypeChoice>> cAgMacro{"cAgMacro"};
};
}  // namespace maTypeChoice

/// Every rule of the statement grammars.
struct StatementRules {
  maTypeChoice::Rules maTypeChoice;
  assign::Rules assign;
  touch::Rules touch;
  call::Rules call;
  readData::Rules readData;
  sendData::Rules sendData;
  syslog::Rules syslog;
  testCode::Rules testCode;
  behavior::Rules behavior;
  insert::Rules insert;
};

/// The statement rules (builds the whole grammar on first use).
const StatementRules& statementRules();

}  // namespace orvalin::parser
