// The description hooks of the records of part 3 (see AstHooks.h).
#define ORVALIN_AST_HOOK_PART 3
#include "core/parsing/ast/AstHooksImpl.h"
