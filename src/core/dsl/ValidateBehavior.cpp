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

  auto known = behaviorsById_.find(behavior->gid.lexeme());
  if (known == behaviorsById_.end()) {
    const std::string id(lex(behavior->gid));
    const BehaviorLookup found = nr_->resolveBehavior(id);
    if (!found) {
      const NotResolved& failure = found.failure();
      return EFMI("Undefined behavior", behavior->gid.index(), "Defined behavior", failure.id, failure.id,
                  failure.expectedList);
    }
    known = behaviorsById_.emplace(id, *found).first;
  }
  const std::shared_ptr<const info::ResolvedBehavior> resolved = known->second;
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
