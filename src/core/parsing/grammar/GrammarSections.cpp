// The argument and output sections and their argument declarations.
#include <optional>
#include <utility>
#include <vector>

#include "core/parsing/grammar/GrammarParts.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin::parser {

using namespace peg;
using ast::make;
using parts::widen;

// Builds the rules for the "arguments" and "output" sections and the declarations inside their
// braces. Both sections yield the same DefineArgs record, told apart by its keyword token. Each
// declaration is either a plain name with a value or a name with array bounds, and both forms end
// in a DefineArgType with an optional description.
void Grammar::defineSections() {
  const P<ast::OptTerminal> optDescription = optionalDescription();

  auto section = [this](std::string_view keyword) {
    return map(
        seq(kw(keyword), cut(), tok("{"), rep(guarded(defineArg)), tok("}")),
        [](Terminal&& k, Terminal&& open, std::vector<Ptr<ast::DefineArgType>>&& args, Terminal&& close) {
          return make<ast::DefineArgs>(std::move(k), std::move(open), std::move(args), std::move(close));
        });
  };
  defineArgs = section("arguments");
  defineOutput = section("output");
  // Looks past the name without consuming it, since both forms begin with an identifier. "x = 1"
  // passes and is read again by the plain form; "x[0..3] = ..." meets "[" instead of "=" and goes
  // to the array form.
  const P<Unit> nameThenGets = ahead(seq(identifier, tok("=")));
  defineArg = alt(seq(nameThenGets, defineArgNoArray), defineArgArray.p());
  defineArgNoArray = map(seq(identifier, tok("="), expr.defineArgExpression, optDescription),
                         [](Terminal&& name, Terminal&& gets, ast::ExprPtr&& value, ast::OptTerminal&& desc) {
                           return make<ast::DefineArgType>(std::move(name), std::nullopt, std::move(gets),
                                                           std::move(value), std::move(desc));
                         });
  // An array expression is tried before an ordinary one, and is widened so that both alternatives
  // have the same type.
  defineArgArray =
      map(seq(identifier, arrayDecl, tok("="),
              alt(widen<ast::Expression>(expr.arrayExpression), expr.orExpression.p()), optDescription),
          [](Terminal&& name, Ptr<ast::ArrayDeclType>&& decl, Terminal&& gets, ast::ExprPtr&& value,
             ast::OptTerminal&& desc) {
            return make<ast::DefineArgType>(std::move(name), std::move(decl), std::move(gets),
                                            std::move(value), std::move(desc));
          });
  // For "[0..3]" the record holds "0" and "3" as source tokens, not as numbers.
  arrayDecl = map(seq(tok("["), cut(), digits, cut(), tok(".."), cut(), digits, cut(), tok("]")),
                  [](Terminal&& l, Terminal&& lo, Terminal&& dots, Terminal&& hi, Terminal&& r) {
                    return make<ast::ArrayDeclType>(std::move(l), std::move(lo), std::move(dots),
                                                    std::move(hi), std::move(r));
                  });
}

}  // namespace orvalin::parser
