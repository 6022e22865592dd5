// Behavior statements: the behavior id, the block's scope, its run group,
// ending clause and entries.
#include <string>

#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"

namespace orvalin::dsl {

OptEFMI AstValidator::validateBehavior(const ast::Ptr<ast::Behavior>& behavior) {
  keyword(behavior->kw);
  const ast::BehaviorBlock& block = *behavior->block;
  if (block.runInGroup->kw) keyword(*block.runInGroup->kw);

  const std::string id(lex(behavior->gid));
  std::shared_ptr<const info::ResolvedBehavior>& known = behaviorsById_[id];
  if (!known) {
    const BehaviorLookup resolved = nr_->resolveBehavior(id);
    if (!resolved) {
      const NotResolved& failure = resolved.failure();
      behaviorsById_.erase(id);
      return EFMI("Undefined behavior", behavior->gid.index(), "Defined behavior", failure.id,
                  failure.id, failure.expectedList);
    }
    known = *resolved;
  }
  const std::shared_ptr<const info::ResolvedBehavior> resolved = known;
  behavior->resolvedBehavior = resolved;

  // Closed on every way out; the behavior's tables then go to the enclosing
  // scope, whether or not its entries passed.
  ScopeGuard scope(*nr_, behavior);
  if (OptEFMI e = validateRunInGroup(*block.runInGroup)) return e;
  if (block.endRunGroup) {
    if (OptEFMI e = validateEndRunGroup(*block.endRunGroup)) return e;
  }
  for (const ast::Ptr<ast::SettingType>& setting : block.settings) {
    if (OptEFMI e = validateSetting(resolved->behaviorDefs(), setting, behavior)) return e;
  }
  source_->addSmartBehavior(behavior);
  return std::nullopt;
}

OptEFMI AstValidator::validateRunInGroup(const ast::RunInGroup& runInGroup) {
  return validateRunInGroupChoice(runInGroup.choice);
}

}  // namespace orvalin::dsl
