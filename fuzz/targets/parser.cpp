// parser::parse on arbitrary text. A success must hold the whole text in its
// tokens (every character lies in one token's preWs, lexeme or postWs, or in
// the root's endWs, in order, each token at the offset where it stands); a
// failure's offset must lie inside the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCommon.h"
#include "core/SourceText.h"
#include "core/parsing/Ast.h"
#include "core/parsing/Parser.h"

using namespace orvalin;

namespace {

void collect(const ast::Node& n, std::string& text) {
  if (const auto* t = dynamic_cast<const ast::Terminal*>(&n)) {
    text += t->preWs;
    const int32_t at = core::utf16Length(text);
    if (t->index() != at)
      fuzz::fail("token " + t->toString() + " at offset " + std::to_string(t->index()) +
                 ", but the text before it ends at " + std::to_string(at));
    text += t->lexeme;
    text += t->postWs;
    return;
  }
  n.forEachChild([&](const ast::Node& c) { collect(c, text); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  parser::grammar();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const parser::ParseResult r = parser::parse(text);
  if (r.ok()) {
    const auto& root = r.value();
    if (!root) fuzz::fail("success without a root");
    std::string reread;
    // Only the mission element: the root's insert list repeats nodes of it.
    if (root->missionElem) collect(*root->missionElem, reread);
    reread += root->endWs;
    if (reread != text) fuzz::fail("the tokens re-read " + std::to_string(reread.size()) + " of " +
                                   std::to_string(text.size()) + " bytes differently");
    if (r.index() != core::utf16Length(text)) fuzz::fail("success does not end at the end of the text");
  } else {
    const int32_t at = r.failure().index();
    if (at < 0 || at > core::utf16Length(text))
      fuzz::fail("failure offset " + std::to_string(at) + " outside the text");
    (void)r.failure().msg();
  }
  return 0;
}
