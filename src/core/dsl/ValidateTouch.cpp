// touch: only universals may be touched.
#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"

namespace orvalin::dsl {

// The run mode is checked before the targets, and the first failure is returned.
OptEFMI AstValidator::validateTouch(const ast::TouchType& touch) {
  annotate::keyword(*source(), touch.kw);
  if (auto e = validateRunInGroupChoice(touch.runInGroup->choice)) return e;
  for (const auto& target : touch.touches)
    if (auto e = errorOpt(validateTouchIdExpression(target))) return e;
  return std::nullopt;
}

UnitOr AstValidator::validateTouchIdExpression(const ast::Ptr<ast::IdExpression>& idPtr) {
  const ast::IdExpression& idExpr = *idPtr;
  // The prefix must match exactly, so a bare x or one under another prefix is refused. Whether the
  // name exists is left to the call below.
  if (idExpr.ps && (*idExpr.ps)->prefix == "Universal")
    return validateColonPrefixedIdExpression(idPtr, (*idExpr.ps)->prefix);
  std::vector<std::string> candidates;
  // Candidates carry the prefix, so a universal x is offered as Universal:x, the form this check
  // accepts.
  for (const auto& name : lookup::universalNames(nameResolver())) candidates.push_back("Universal:" + name);
  return EFMI("Not a Universal identifier", idExpr.index(), "Universal identifier", idExpr.fullId(),
              region(idExpr), std::move(candidates));
}

}  // namespace orvalin::dsl
