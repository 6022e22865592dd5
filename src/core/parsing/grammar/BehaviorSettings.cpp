// The settings of a behavior block: "set" settings, "outputArg" bindings and
// plain settings.
#include <optional>
#include <utility>

#include "core/parsing/grammar/BlockLabels.h"
#include "core/parsing/grammar/StatementRules.h"

namespace orvalin::parser::behavior {

using namespace peg;
using ast::make;

void defineSettings(const Grammar& g, BlockParser& b) {
  // A setting name: an optional prefix and an identifier, no array index. Its
  // prefix is recorded at once, even when the setting fails later.
  b.settingIdExpression = map(seq(opt(g.expr.colonPrefixed), g.identifier),
                              [](std::optional<Ptr<ast::ColonPrefixed>>&& ps, Terminal&& gid, Ctx& c) {
                                if (ps) accumulators(c).usePrefix((*ps)->prefix);
                                return make<ast::IdExpression>(std::move(ps), std::move(gid), std::nullopt);
                              });
  b.outputArgIdExpression = g.expr.idExpression.p();

  b.behaviorChoice1set =
      map(seq(kw("set"), cut(), blockLabels::nameLabelled(b.settingIdExpression.p(), "<:settingIdentifier:"),
              cut(), tok("="), cut(), g.expr.orExpression),
          [](Terminal&& k, Ptr<ast::IdExpression>&& id, Terminal&& gets,
             ast::ExprPtr&& value) -> Ptr<ast::SettingType> {
            return make<ast::SettingTypeChoice1set>(std::move(k), std::move(id), std::move(gets),
                                                    std::move(value));
          });
  b.behaviorChoice1outputArg =
      map(seq(kw("outputArg"), cut(), opaque(b.outputArgIdExpression, "<:outputArgIdentifier"), cut(),
              tok("="), cut(), blockLabels::nameLabelled(b.settingIdExpression.p(), "<:outputArgRhs:")),
          [](Terminal&& k, Ptr<ast::IdExpression>&& id, Terminal&& gets,
             Ptr<ast::IdExpression>&& output) -> Ptr<ast::SettingType> {
            return make<ast::SettingTypeChoice1outputArg>(std::move(k), std::move(id), std::move(gets),
                                                          std::move(output));
          });
  b.behaviorChoice1 = alt(b.behaviorChoice1set.p(), b.behaviorChoice1outputArg.p());

  b.idStrIdExpression = map(g.expr.idExpression, [](Ptr<ast::IdExpression>&& id) -> Ptr<ast::IdStr> {
    return make<ast::IdStrIdExpression>(std::move(id));
  });
  b.idStrString =
      map(g.quotedId, [](Terminal&& s) -> Ptr<ast::IdStr> { return make<ast::IdStrString>(std::move(s)); });
  // The plain form has no commit point: a name followed by "=" ends the
  // settings before the name.
  b.behaviorChoice2 = map(seq(g.expr.idExpression, alt(b.idStrIdExpression.p(), b.idStrString.p())),
                          [](Ptr<ast::IdExpression>&& id, Ptr<ast::IdStr>&& value) -> Ptr<ast::SettingType> {
                            return make<ast::SettingTypeChoice2>(std::move(id), std::move(value));
                          });
}

}  // namespace orvalin::parser::behavior
