#pragma once
// A fast reader for the common shape of incoming messages. nlohmann-json's
// parser handles a string one character at a time (three buffer appends per
// character), which made reading a didChange of a 40 KB mission cost as much
// as a tenth of compiling it. This reader copies the plain stretches of a
// string whole and builds the same value nlohmann-json would; whatever it is
// not sure of (numbers, a byte-order mark, ill-formed text, lone surrogate
// escapes, deep nesting) it leaves to nlohmann-json by giving up.
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvalin::lsp {

/// Reads `text` as one JSON value into `out`. True when it did: `out` is then
/// what nlohmann::json::parse(text) gives. False when it gave up, with `out`
/// unspecified; the text may still be JSON.
bool quickParse(std::string_view text, nlohmann::json& out);

}  // namespace orvalin::lsp
