// The check entry, the mission element, the statement dispatch and run modes.
#include <stdexcept>

#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"
#include "core/dsl/ValidationEntry.h"

namespace orvalin::dsl {

// The validator lives only for this call. The result holds the shared name resolver, so what the
// check recorded there outlives it. The insert compiler has to be set before the check starts,
// because an insert statement may need it at any point.
AstValidationResult validateTopLevel(const ast::TopLevelPtr& topLevel, const OrvalinSourcePtr& source,
                                     std::shared_ptr<NameResolver> nr, InsertCompiler& inserts) {
  AstValidator validator(topLevel, source, std::move(nr));
  validator.setInsertCompiler(&inserts);
  return validator.validateOrvalinTopLevel();
}

AstValidationResult AstValidator::validateOrvalinTopLevel() {
  // What the check notes on the tree (units, resolved names) lives with it.
  ast::AnnotationScope notes(*top());
  return validateMissionElement(top()->missionElem);
}

// Only these two element types can be the top of a source; anything else is an internal error,
// thrown rather than reported as a mission error.
AstValidationResult AstValidator::validateMissionElement(const ast::Ptr<ast::MissionElem>& elem) {
  if (auto mission = ast::as<ast::MissionType>(elem)) return validateMissionType(mission);
  if (auto aggregate = ast::as<ast::AggregateType>(elem)) return validateAggregateType(aggregate);
  throw std::logic_error("validateMissionElement: neither a mission nor an aggregate");
}

// Arguments are checked first, then outputs, the end of the run group, and the statements in
// written order. The first error ends the check, so later parts are neither checked nor annotated.
AstValidationResult AstValidator::validateMissionType(const ast::Ptr<ast::MissionType>& missionPtr) {
  const ast::MissionType& mission = *missionPtr;
  annotate::keyword(*source(), mission.kw);
  // The checks sit in a lambda so that the ScopeGuard ends on every early return, before either
  // result is built from the resolver.
  auto check = [&]() -> OptEFMI {
    ScopeGuard scope(nameResolver(), missionPtr);
    // The flag passed to validateDefineArgs separates the two lists: false for arguments, true for
    // outputs.
    if (mission.defineArgs)
      if (auto e = validateDefineArgs(**mission.defineArgs, false)) return e;
    if (mission.defineOutput)
      if (auto e = validateDefineArgs(**mission.defineOutput, true)) return e;
    if (mission.endRunGroup)
      if (auto e = validateEndRunGroup(*mission.endRunGroup)) return e;
    for (const auto& statement : mission.choices)
      if (auto e = validateMATypeChoice(statement)) return e;
    // Reached only when every check has passed, and while the mission's scope is still open.
    annotate::missionElem(*source(), missionPtr);
    return std::nullopt;
  };
  if (auto e = check()) return FailureAstValidationResult{nameResolverPtr(), std::move(*e)};
  return SuccessAstValidationResult{nameResolverPtr()};
}

// Each case casts without a runtime check, so tag and record type must agree; a wrong pairing
// would be undefined behavior. A new statement kind needs its own case here, or it ends in the
// logic_error.
OptEFMI AstValidator::validateMATypeChoice(const ast::Ptr<ast::MATypeChoice>& statement) {
  // By kind tag: the statement's record is known once its kind is.
  const auto& s = *statement;
  using ast::Kind;
  switch (s.kind()) {
    case Kind::MATypeChoiceAggregate:
      // An aggregate used as a statement yields just an optional error; validateAggregateType,
      // used for a top-level aggregate, yields a whole validation result.
      return validateAggregateType0(static_cast<const ast::MATypeChoiceAggregate&>(s).aggregateType);
    case Kind::MATypeChoiceAggregateMacro:
      return validateAggregateMacro(static_cast<const ast::MATypeChoiceAggregateMacro&>(s).aggregateMacro);
    case Kind::MATypeChoiceBehavior:
      return validateBehavior(static_cast<const ast::MATypeChoiceBehavior&>(s).behavior);
    case Kind::MATypeChoiceCall:
      return validateCall(*static_cast<const ast::MATypeChoiceCall&>(s).call);
    case Kind::MATypeChoiceInsert:
      return validateInsert(*static_cast<const ast::MATypeChoiceInsert&>(s).insert);
    case Kind::MATypeChoiceReadData:
      return validateReadData(*static_cast<const ast::MATypeChoiceReadData&>(s).readData);
    case Kind::MATypeChoiceReadDatum:
      return validateReadDatum(*static_cast<const ast::MATypeChoiceReadDatum&>(s).readDatum);
    case Kind::MATypeChoiceSendData:
      return validateSendData(*static_cast<const ast::MATypeChoiceSendData&>(s).sendData);
    case Kind::MATypeChoiceSysLog:
      return validateSysLog(static_cast<const ast::MATypeChoiceSysLog&>(s).syslog);
    case Kind::MATypeChoiceAssign:
      return validateAssign(*static_cast<const ast::MATypeChoiceAssign&>(s).assign);
    case Kind::MATypeChoiceTouch:
      return validateTouch(*static_cast<const ast::MATypeChoiceTouch&>(s).touch);
    default:
      throw std::logic_error("validateMATypeChoice: unknown statement kind");
  }
}

// Only a sequence with a named repeat count, a when or a while has something to check. The name
// must be a symbol, not an array, with a count unit; behavior settings are not searched.
OptEFMI AstValidator::validateRunInGroupChoice(const ast::Ptr<ast::RunInGroupChoice>& choice) {
  if (auto seq = ast::as<ast::RunInSequence>(choice)) {
    if (!seq->repeat) return std::nullopt;
    const ast::RepeatType& repeat = *(*seq->repeat)->repeatType;
    if (!repeat.id) return std::nullopt;  // digits: any unsigned number as written
    const ast::Terminal& name = *repeat.id;
    const std::string text = lex(name);
    // Only the found text varies: an undefined n is reported as "n", and an n with another unit as
    // "n of type" followed by the unit's name. Position and lexeme stay those of the name.
    auto error = [&](const std::string& found) {
      return EFMI("Not unsigned integer or identifier of type 'count'", name.index(),
                  "Unsigned integer or identifier of type 'count'", found, text);
    };
    lookup::EntryPtr entry = lookup::resolveId(nameResolver(), text);
    if (!entry) return error(text);
    // Annotated before the array and unit tests, so the name keeps its definition even when one of
    // them refuses it.
    annotate::withDefinition(*source(), name, entry);
    const units::UnitPtr& unit = entry->unitInfo;
    // Tested before the unit, so an array of counts is refused too: a repeat needs one number.
    if (entry->arrayInfo) return wholeArrayError(**entry->arrayInfo, text, name.index());
    if (isCountUnit(*unit)) return std::nullopt;
    return error(text + " of type " + unit->name);
  }
  // For a when or a while, the outcome is whatever error valExpr gives for the condition; no unit
  // is compared here.
  if (auto when = ast::as<ast::RunInWhen>(choice)) return valExpr(when->drvc->expression);
  if (auto loop = ast::as<ast::RunInWhile>(choice)) return valExpr(loop->expression);
  return std::nullopt;  // in parallel, in progression
}

}  // namespace orvalin::dsl
