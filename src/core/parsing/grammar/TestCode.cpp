// The test-code block: raw text between "{{{" and "}}}", kept exactly as
// written, escapes included.
#include <utility>

#include "core/parsing/grammar/StatementRules.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin::parser::testCode {

using namespace peg;
using ast::make;

void define(const Grammar&, Rules& r) {
  // A whole run of ordinary characters per item, so the items grow with the
  // braces and backslashes of the code, not with its length.
  r.char_ = charsWhile([](char32_t ch) { return ch != U'\\' && ch != U'}'; }, 1, "[^\\\\}]");
  // The escaped character stays in the text; it only cannot end the block.
  r.escapeSeq = seq(lit("\\"), anyChar());
  r.item = alt(r.char_.p(), r.escapeSeq.p(), seq(notAhead(lit("}}}")), lit("}")));
  r.code = capture(rep(r.item));

  r.apply = map(
      seq(kw("test_code"), cut(), opt(kw("valgrind")), cut(), tok("{{{"), ws::terminal(r.code), tok("}}}")),
      [](Terminal&& k, ast::OptTerminal&& valgrind, Terminal&& open, Terminal&& code, Terminal&& close) {
        return make<ast::TestCode>(std::move(k), std::move(valgrind), std::move(open), std::move(code),
                                   std::move(close));
      });
}

}  // namespace orvalin::parser::testCode
