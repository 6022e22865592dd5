#pragma once
// The few reads of token text that name resolution and the hover texts make,
// in one place: the tree's token representation is being changed.
#include <string>
#include <string_view>

#include "core/parsing/ast/Ast.h"

namespace orvalin::dsl::tree {

/// The token text exactly as written.
inline std::string_view lexeme(const ast::Terminal& t) { return t.lexeme(); }
inline std::string lexemeStr(const ast::Terminal& t) { return std::string(lexeme(t)); }

}  // namespace orvalin::dsl::tree
