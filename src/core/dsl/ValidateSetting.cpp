// The entries of a behavior block: set, outputArg and plain settings, and the
// unit rule between a setting and the value it receives.
#include <algorithm>
#include <stdexcept>

#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/Logger.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"

namespace orvalin::dsl {

namespace {

/// Target and value units agree by effective base unit; an unknown unit on
/// either side agrees with everything.
OptEFMI unitCompatibility(const AstValidator& v, const units::UnitInfo& target, const units::UnitInfo& value,
                          const ast::IdExpression& reportedOn) {
  // Bases are compared, not the units themselves, so two different units pass when they share a
  // base.
  const units::NameId vb = v.baseOf(value);
  const units::NameId tb = v.baseOf(target);
  if (vb == tb || target.isUnknown() || value.isUnknown()) return std::nullopt;
  // The target's base goes in as the expected text and the value's as the found one, so swapping
  // the arguments at a call would reverse the message.
  return EFMI("Incompatible units in assignment", reportedOn.index(),
              "Assignment of expression with base unit '" + units::nameOfId(tb) + "'",
              "Assignment of expression with base unit '" + units::nameOfId(vb) + "'", v.region(reportedOn));
}

/// The output that the left side of an outputArg names, among the outputs
/// of the source's top element; gives that output's unit.
UnitOr lhsOutputUnit(AstValidator& v, const ast::Ptr<ast::IdExpression>& lhsPtr) {
  const ast::IdExpression& lhs = *lhsPtr;
  const ast::MissionElem& top = *v.top()->missionElem;
  if (!top.defineOutput)
    return EFMI("Invalid output reference as none defined by enclosing behavior", lhs.index(), "",
                "This " + top.what + " does not define any output", v.region(lhs));
  const auto& outputs = (*top.defineOutput)->args;
  auto it = std::find_if(outputs.begin(), outputs.end(), [&](const auto& def) { return def->id == lhs.id; });
  if (it == outputs.end()) {
    // The error offers the names of the defined outputs as candidates, in the order of their
    // definition.
    std::vector<std::string> names;
    for (const auto& def : outputs) names.push_back(std::string(def->id));
    return EFMI("Not a defined output", lhs.index(), "",
                "'" + std::string(lhs.id) + "' is not a defined output in this " + top.what, v.region(lhs),
                std::move(names));
  }
  const ast::DefineArgType& def = **it;
  // A missing symbol entry costs only the annotation and logs a warning; the unit is still
  // returned.
  if (def.symbolEntryOpt) annotate::withDefinition(*v.source(), lhsPtr, def.symbolEntryOpt);
  else OV_WARN("DefineArg expected to be with SymbolEntry already");
  // The unit is the one already held by the defining expression; nothing is validated again here,
  // so it must have been set earlier.
  return def.expression->unitInfo.shared();
}

}  // namespace

OptEFMI AstValidator::validateSetting(const std::vector<info::SymbolAndUnitInfo>& behaviorDefs,
                                      const ast::Ptr<ast::SettingType>& setting,
                                      const ast::Ptr<ast::Behavior>& behavior) {
  if (const auto s1 = ast::as<ast::SettingTypeChoice1>(setting))
    return validateSetting1(behaviorDefs, *s1, behavior);
  if (auto s2 = ast::as<ast::SettingTypeChoice2>(setting)) return validateSetting2(*s2, behavior);
  // An unknown kind is an error in the program, not in the mission source, so it throws instead of
  // returning an EFMI.
  throw std::logic_error("validateSetting: unknown kind of behavior entry");
}

// The two forms run in opposite directions. A set gives a mission value to a setting of the
// behavior, so its left side is looked up in behaviorDefs. An outputArg stores a behavior output
// in an output of the top element, so its left side is looked up there and its right side must
// belong to this behavior.
OptEFMI AstValidator::validateSetting1(const std::vector<info::SymbolAndUnitInfo>& behaviorDefs,
                                       const ast::SettingTypeChoice1& setting,
                                       const ast::Ptr<ast::Behavior>& behaviorPtr) {
  const ast::Behavior& behavior = *behaviorPtr;
  annotate::keyword(*source(), setting.kw);
  const ast::IdExpression& name = *setting.id;

  if (auto set = ast::as<ast::SettingTypeChoice1set>(&setting)) {
    const info::SymbolAndUnitInfo* def = nameResolver().findBehaviorSetting(behaviorDefs, name);
    if (!def) {
      // Repeats the failed lookup to collect the valid names. std::get relies on both lookups
      // agreeing: if this one succeeded, it would throw std::bad_variant_access.
      auto resolved = lookup::behaviorSetting(nameResolver(), behaviorDefs, name);
      auto& candidates = std::get<std::vector<std::string>>(resolved);
      cutil::sortByCodeUnits(candidates);
      return EFMI("Invalid identifier for behavior setting", name.index(), "",
                  "Invalid identifier for behavior setting: " + std::string(name.id), region(name),
                  std::move(candidates));
    }
    UnitOr value = validateExpression(set->expression);
    // Must precede the unitOf calls below, which need a value that holds a unit.
    if (isError(value)) return errorOf(value);
    annotate::behaviorSetting(*source(), behaviorPtr, setting.id);
    // The resolved id is stored on the syntax tree node although the setting is passed as const.
    setting.setResolvedIdOpt(ast::ResolvedId{nameResolver().settingResolvedId(*def), false});
    // Recorded before the unit comparison, so the setting counts as used even when its units turn
    // out to clash.
    lookup::addUsedSetting(nameResolver(), std::string(name.id), unitOf(value), false);
    return unitCompatibility(*this, def->unitInfo, *unitOf(value), name);
  }

  const auto* outputArg = ast::as<ast::SettingTypeChoice1outputArg>(&setting);
  if (!outputArg) throw std::logic_error("validateSetting1: neither set nor outputArg");
  const auto& rb = behavior.resolvedBehavior;
  // The behavior has to be resolved before its outputArg entries are validated; the set form
  // returns above without needing this.
  if (!rb) throw std::logic_error("validateSetting1: behavior not resolved");
  if (rb->outputUris().empty())
    return EFMI("Invalid output reference as none defined by enclosing behavior", setting.kw.index(), "",
                "Invalid outputArg statement as the enclosing behavior '" + lex(behavior.gid) +
                    "' does not define any OutputURIs",
                region(setting));
  UnitOr output = lhsOutputUnit(*this, setting.id);
  if (isError(output)) return errorOf(output);
  const ast::Ptr<ast::IdExpression>& rhsPtr = outputArg->idExpr;
  const ast::IdExpression& rhs = *rhsPtr;
  UnitOr value = validateIdExpression(rhsPtr);
  if (isError(value)) return errorOf(value);
  annotate::behaviorSetting(*source(), behaviorPtr, rhsPtr);

  // Prefers the id found by resolution and falls back to the full id as written.
  const std::string ref = rhs.resolvedIdOpt ? rhs.resolvedIdOpt->id : rhs.fullId();
  // The last dot parts the behavior from its output. With the behavior Mod:Beh and the reference
  // Mod:Beh.x, dot is 7, the text before it equals the behavior's id, and isOutputUri then decides
  // on the whole reference. A reference without a dot is refused before substr is used.
  const size_t dot = ref.rfind('.');
  if (dot == std::string::npos || ref.substr(0, dot) != lex(behavior.gid) || !rb->isOutputUri(ref))
    return outputArgRhsError(rhs, behavior);
  // The name recorded is the left one, with the unit of the right side; a left side that has a
  // prefix is not recorded.
  if (!name.ps) lookup::addUsedSetting(nameResolver(), std::string(name.id), unitOf(value), false);
  return unitCompatibility(*this, *unitOf(output), *unitOf(value), name);
}

OptEFMI AstValidator::validateSetting2(const ast::SettingTypeChoice2& setting,
                                       const ast::Ptr<ast::Behavior>& behavior) {
  // Here the annotation precedes the check, unlike in the set form, so it is made even if the
  // identifier is invalid.
  annotate::behaviorSetting(*source(), behavior, setting.id);
  if (auto e = errorOpt(validateIdExpression(setting.id))) return e;
  // Just the error of the right side is kept, so this form makes no unit comparison of its own.
  if (auto value = ast::as<ast::IdStrIdExpression>(setting.idStr))
    return errorOpt(validateRhsIdExpression(value->idExpression, std::nullopt));
  return std::nullopt;  // a quoted string needs no check
}

}  // namespace orvalin::dsl
