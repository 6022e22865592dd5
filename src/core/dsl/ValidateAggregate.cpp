// Aggregates and macros: the "$" rules of aggregate names, the aggregate's
// scope and parts, and the macro statement with its expansion range.
#include <algorithm>
#include <memory>
#include <string>

#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Smart.h"

namespace orvalin::dsl {

// Wraps the outcome of validateAggregateType0 together with the resolver. Macro expansion calls
// the inner function directly, since it needs the bare error to pass on.
AstValidationResult AstValidator::validateAggregateType(const ast::Ptr<ast::AggregateType>& aggregate) {
  if (OptEFMI e = validateAggregateType0(aggregate)) {
    return FailureAstValidationResult{nr_, std::move(*e)};
  }
  return SuccessAstValidationResult{nr_};
}

namespace {

/// The error of an aggregate name holding "$", none when it is acceptable.
OptEFMI checkMacroName(const ast::Terminal& gid, const std::string& name, const ast::AggregateMacro* macro) {
  if (!macro) {
    return EFMI("Identifier without a $ outside of a macro", gid.index(),
                "Identifier with a $ within a macro",
                "Identifier, " + name + " without a $ outside of a macro", name);
  }
  // Exactly one "$" is allowed, so the text after it can be compared as a whole with the macro
  // variable: "Leg$i" matches "$i", while "Leg$i$i" stops here with a count of 2.
  const auto dollars = std::count(name.begin(), name.end(), '$');
  if (dollars != 1) {
    return EFMI("Too many $$s", gid.index(), "A single $", "Too many $s, found " + std::to_string(dollars),
                name);
  }
  const size_t at = name.find('$');
  if (at == 0) {
    // Also "$" alone: nothing names the copies.
    return EFMI("Macro variable without a prefix", gid.index(), "Prefix for aggregate identifier",
                "Macro variable without a prefix", name);
  }
  const std::string variable = AstValidator::lex(macro->gid);
  // Dropping the first character of the variable is valid because validateAggregateMacro has
  // already required a leading "$" with something after it.
  const std::string after = name.substr(at + 1);
  // "Leg$" has nothing after its "$", which is not the macro variable either.
  if (after != variable.substr(1)) {
    return EFMI("Unknown macro identifier", gid.index(), "Macro identifier " + variable,
                "Unknown macro identifier $" + after, name);
  }
  return std::nullopt;
}

}  // namespace

// Checks one aggregate, stopping at the first error. Both the plain and the macro path end here;
// they differ only in whether currentMacro() yields a macro. Annotations added before an error are
// not taken back here.
OptEFMI AstValidator::validateAggregateType0(const ast::Ptr<ast::AggregateType>& aggregate) {
  keyword(aggregate->kw);
  if (aggregate->runInGroup->kw) keyword(*aggregate->runInGroup->kw);
  if (aggregate->gid) {
    const std::string_view name = tree::lexeme(*aggregate->gid);
    // Names without "$" skip the macro check, so a plain name is accepted inside a macro too.
    if (name.find('$') != std::string_view::npos) {
      if (OptEFMI e = checkMacroName(*aggregate->gid, std::string(name), currentMacro())) return e;
    }
  }

  // The scope opens after the name check and before the arguments, so that definitions, run group
  // end, preemptive expression and nested statements are all checked within it.
  ScopeGuard scope(*nr_, aggregate);
  if (aggregate->defineArgs) {
    if (OptEFMI e = validateDefineArgs(**aggregate->defineArgs, false)) return e;
  }
  if (aggregate->defineOutput) {
    if (OptEFMI e = validateDefineArgs(**aggregate->defineOutput, true)) return e;
  }
  if (aggregate->endRunGroup) {
    if (OptEFMI e = validateEndRunGroup(*aggregate->endRunGroup)) return e;
  }
  if (aggregate->preemptive) {
    // Any unit will do: only the expression's own check counts.
    if (OptEFMI e = valExpr((*aggregate->preemptive)->expression)) return e;
  }
  if (OptEFMI e = validateRunInGroupChoice(aggregate->runInGroup->choice)) return e;
  for (const ast::Ptr<ast::MATypeChoice>& statement : aggregate->choices) {
    if (OptEFMI e = validateMATypeChoice(statement)) return e;
  }
  // Reached only when every part has passed, so a failed aggregate gets no annotation for the
  // element as a whole.
  if (source_->annotates()) source_->addSmart(std::make_shared<SmartMissionElem>(aggregate));
  return std::nullopt;
}

// Checks the variable and the bounds before entering the macro, then validates the aggregate once
// with the macro current, not once per expansion. The order of the checks decides which error is
// reported when several apply.
OptEFMI AstValidator::validateAggregateMacro(const ast::Ptr<ast::AggregateMacro>& macro) {
  keyword(macro->kw);
  // This must run before MacroGuard below, or the macro would find itself as its own enclosing
  // one.
  if (const ast::AggregateMacro* enclosing = currentMacro()) {
    return EFMI("Nested macro", macro->kw.index(), "No enclosing macros",
                "Nested macro within a macro with identifier " + lex(enclosing->gid), lex(macro->kw));
  }
  const std::string variable = lex(macro->gid);
  if (variable.empty() || variable.front() != '$') {
    return EFMI("Not a $-prefixed identifier", macro->gid.index(), "Identifier that starts with \"$\"",
                variable, variable);
  }
  if (variable == "$") {
    return EFMI("No identifier after $", macro->gid.index(), "Identifier after $", "Only $", variable);
  }
  const auto upper = int32Of(macro->upperBound);
  if (!upper) return boundTooLarge(macro->upperBound);
  const auto lower = int32Of(macro->lowerBound);
  if (!lower) return boundTooLarge(macro->lowerBound);
  if (*upper <= *lower) {
    return EFMI("Invalid bounds", macro->upperBound.index(), "Upper bound greater than lower bound",
                "Upper bound is less than or equal to lower bound", lex(macro->upperBound));
  }
  // The subtraction is done in 64 bits because the difference of two 32-bit bounds may not fit in
  // 32. Both bounds count: 1 to 100 gives a span of 99, or 100 iterations, and passes; 0 to 100
  // gives 101 and fails.
  const int64_t span = static_cast<int64_t>(*upper) - *lower;
  if (span >= 100) {
    return EFMI("Too many macro expansions", macro->lowerBound.index(),
                "Macro size of 100 iterations or less",
                "Macro of size " + std::to_string(span + 1) + " iterations", lex(macro->lowerBound));
  }
  // A variable such as "$a$b" could never be matched, since an aggregate name may hold only one
  // "$".
  if (variable.find('$', 1) != std::string::npos) {
    return EFMI("Invalid macro variable", macro->gid.index(), "$ only at beginning of a macro variable",
                "$ found in the middle or end of identifier " + variable, variable);
  }
  // Makes this macro the one currentMacro() returns while the aggregate's name is checked; without
  // it, "Leg$i" would be refused as outside a macro.
  MacroGuard inMacro(*nr_, macro);
  return validateAggregateType0(macro->aggregate);
}

}  // namespace orvalin::dsl
