#pragma once
// The tree of a successful parse holds its whole source: every character lies
// in one token's preWs, lexeme or postWs (separators included), or in the
// root's endWs, in source order, each token at the offset where it stands.
// A quoted string's lexeme has its escapes decoded and "nan" reads "NaN".
#include <optional>
#include <string>
#include <string_view>

#include "core/parsing/ast/Ast.h"

namespace orvalin::ast {

/// The first place where the tokens of `root` do not re-read `text`, or none
/// when they re-read all of it.
std::optional<std::string> rereadFault(const OrvalinTopLevel& root, std::string_view text);

}  // namespace orvalin::ast
