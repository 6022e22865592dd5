#pragma once
// The seam between the mission grammar and the statement grammars.
//
// The mission grammar declares the two rules it needs of the statement
// grammars (`Grammar::maTypeChoice`, `Grammar::testCode`) and, while it builds
// itself, calls `statements::define` once so that the statement grammars can
// build their rules from the mission grammar's and fill those two in.
//
// Owned by the statement grammars from here on; the mission grammar relies
// only on the declaration below.
namespace orvalin::parser {

struct Grammar;

namespace statements {

/// Builds the statement rules over `g` and defines `g.maTypeChoice` (the
/// statement choice, trace name "apply") and `g.testCode` (the test-code block,
/// trace name "apply"). Called exactly once, from the Grammar constructor:
/// it must not call `parser::grammar()` or `exprParser::rules()`, only use
/// `g` (and `g.expr`). Rules of `g` may be referred to before they are
/// defined; all of them are defined before the first parse runs.
void define(Grammar& g);

}  // namespace statements
}  // namespace orvalin::parser
