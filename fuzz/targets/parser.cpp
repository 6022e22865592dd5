// parser::parse on arbitrary text. A success must hold the whole text in its
// tokens (every character lies in one token's preWs, lexeme or postWs, or in
// the root's endWs, in order, each token at the offset where it stands;
// quoted strings have their escapes decoded and "nan" reads "NaN"); a
// failure's offset must lie inside the text, and its trace must find what a
// trace without shortcuts finds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCommon.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/ast/AstReread.h"
#include "core/parsing/grammar/Parser.h"
#include "core/source/SourceText.h"

using namespace orvalin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  parser::grammar();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto source = std::make_shared<const core::SourceText>(std::string(text));
  const parser::ParseResult r = parser::parse(source);
  // The quiet run's shortcuts must change nothing.
  const parser::ParseResult composed = parser::parse(source, /*shortcuts=*/false);
  if (r.ok() != composed.ok() || r.index() != composed.index())
    fuzz::fail("the parse with shortcuts ends at " + std::to_string(r.index()) +
               (r.ok() ? " (ok)" : " (failed)") + ", without at " + std::to_string(composed.index()) +
               (composed.ok() ? " (ok)" : " (failed)"));
  if (r.ok() && !(*r.value() == *composed.value())) fuzz::fail("the parse with shortcuts built another tree");
  if (!r.ok() && r.failure().depthExceeded() != composed.failure().depthExceeded())
    fuzz::fail("only one of the parses with and without shortcuts hit the nesting bound");
  if (r.ok()) {
    const auto& root = r.value();
    if (!root) fuzz::fail("success without a root");
    if (const auto fault = ast::rereadFault(*root, text)) fuzz::fail(*fault);
    if (r.index() != core::utf16Length(text)) fuzz::fail("success does not end at the end of the text");
  } else {
    const int32_t at = r.failure().index();
    if (at < 0 || at > core::utf16Length(text))
      fuzz::fail("failure offset " + std::to_string(at) + " outside the text");
    (void)r.failure().msg();
    // A trace takes the shortcuts on the lines before the failure's; it must
    // find what the composed rules find.
    const peg::TracedFailure fast = r.failure().trace();
    const peg::TracedFailure slow = composed.failure().trace();
    if (fast.terminals != slow.terminals || fast.groups != slow.groups)
      fuzz::fail("the trace with shortcuts expects " + fast.terminalsString() + " / " + fast.groupsString() +
                 ", without " + slow.terminalsString() + " / " + slow.groupsString());
    if (fast.failure.msg() != slow.failure.msg() || fast.failure.stackMsg() != slow.failure.stackMsg())
      fuzz::fail("the trace with shortcuts reads " + fast.failure.msg() + " (" + fast.failure.stackMsg() +
                 "), without " + slow.failure.msg() + " (" + slow.failure.stackMsg() + ")");
  }
  return 0;
}
