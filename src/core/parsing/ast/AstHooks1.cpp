// The description hooks of the records of part 1 (see AstHooks.h).
#define ORVALIN_AST_HOOK_PART 1
#include "core/parsing/ast/AstHooksImpl.h"
