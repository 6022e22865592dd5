// The check entry, the mission element, the statement dispatch and run modes.
#include <stdexcept>

#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"
#include "core/dsl/ValidationEntry.h"

namespace orvalin::dsl {

AstValidationResult validateTopLevel(const core::TopLevelPtr& topLevel,
                                     const OrvalinSourcePtr& source,
                                     std::shared_ptr<NameResolver> nr, InsertCompiler& inserts) {
  AstValidator validator(topLevel, source, std::move(nr));
  validator.setInsertCompiler(&inserts);
  return validator.validateOrvalinTopLevel();
}

AstValidationResult AstValidator::validateOrvalinTopLevel() {
  return validateMissionElement(top()->missionElem);
}

AstValidationResult AstValidator::validateMissionElement(const ast::Ptr<ast::MissionElem>& elem) {
  if (auto mission = ast::as<ast::MissionType>(elem)) return validateMissionType(mission);
  if (auto aggregate = ast::as<ast::AggregateType>(elem)) return validateAggregateType(aggregate);
  throw std::logic_error("validateMissionElement: neither a mission nor an aggregate");
}

AstValidationResult AstValidator::validateMissionType(const ast::Ptr<ast::MissionType>& missionPtr) {
  const ast::MissionType& mission = *missionPtr;
  annotate::keyword(*source(), mission.kw);
  auto check = [&]() -> OptEFMI {
    ScopeGuard scope(nameResolver(), missionPtr);
    if (mission.defineArgs)
      if (auto e = validateDefineArgs(**mission.defineArgs, false)) return e;
    if (mission.defineOutput)
      if (auto e = validateDefineArgs(**mission.defineOutput, true)) return e;
    if (mission.endRunGroup)
      if (auto e = validateEndRunGroup(*mission.endRunGroup)) return e;
    for (const auto& statement : mission.choices)
      if (auto e = validateMATypeChoice(statement)) return e;
    annotate::missionElem(*source(), missionPtr);
    return std::nullopt;
  };
  if (auto e = check()) return FailureAstValidationResult{nameResolverPtr(), std::move(*e)};
  return SuccessAstValidationResult{nameResolverPtr()};
}

OptEFMI AstValidator::validateMATypeChoice(const ast::Ptr<ast::MATypeChoice>& statement) {
  if (auto s = ast::as<ast::MATypeChoiceAggregate>(statement))
    return validateAggregateType0(s->aggregateType);
  if (auto s = ast::as<ast::MATypeChoiceAggregateMacro>(statement))
    return validateAggregateMacro(s->aggregateMacro);
  if (auto s = ast::as<ast::MATypeChoiceBehavior>(statement)) return validateBehavior(s->behavior);
  if (auto s = ast::as<ast::MATypeChoiceCall>(statement)) return validateCall(*s->call);
  if (auto s = ast::as<ast::MATypeChoiceInsert>(statement)) return validateInsert(*s->insert);
  if (auto s = ast::as<ast::MATypeChoiceReadData>(statement)) return validateReadData(*s->readData);
  if (auto s = ast::as<ast::MATypeChoiceReadDatum>(statement))
    return validateReadDatum(*s->readDatum);
  if (auto s = ast::as<ast::MATypeChoiceSendData>(statement)) return validateSendData(*s->sendData);
  if (auto s = ast::as<ast::MATypeChoiceSysLog>(statement)) return validateSysLog(s->syslog);
  if (auto s = ast::as<ast::MATypeChoiceAssign>(statement)) return validateAssign(*s->assign);
  if (auto s = ast::as<ast::MATypeChoiceTouch>(statement)) return validateTouch(*s->touch);
  throw std::logic_error("validateMATypeChoice: unknown statement kind");
}

OptEFMI AstValidator::validateRunInGroupChoice(const ast::Ptr<ast::RunInGroupChoice>& choice) {
  if (auto seq = ast::as<ast::RunInSequence>(choice)) {
    if (!seq->repeat) return std::nullopt;
    const ast::RepeatType& repeat = *(*seq->repeat)->repeatType;
    if (!repeat.id) return std::nullopt;  // digits: any unsigned number as written
    const ast::Terminal& name = *repeat.id;
    const std::string text = lex(name);
    auto error = [&](const std::string& found) {
      return EFMI("Not unsigned integer or identifier of type 'count'", name.index(),
                  "Unsigned integer or identifier of type 'count'", found, text);
    };
    lookup::EntryPtr entry = lookup::resolveId(nameResolver(), text);
    if (!entry) return error(text);
    annotate::withDefinition(*source(), name, entry);
    const units::UnitPtr& unit = entry->unitInfo;
    if (unit->isCount()) return std::nullopt;
    return error(text + " of type " + unit->name);
  }
  if (auto when = ast::as<ast::RunInWhen>(choice)) return valExpr(when->drvc->expression);
  if (auto loop = ast::as<ast::RunInWhile>(choice)) return valExpr(loop->expression);
  return std::nullopt;  // in parallel, in progression
}

}  // namespace orvalin::dsl
