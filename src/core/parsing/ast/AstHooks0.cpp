// The description hooks of the records of part 0 (see AstHooks.h).
#define ORVALIN_AST_HOOK_PART 0
#include "core/parsing/ast/AstHooksImpl.h"
