// The description hooks of the records of part 2 (see AstHooks.h).
#define ORVALIN_AST_HOOK_PART 2
#include "core/parsing/ast/AstHooksImpl.h"
