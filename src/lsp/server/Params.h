#pragma once
// Strict reading of protocol parameters: a field of the wrong type or a
// missing required field is an InvalidParams failure (-32602), never a crash.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/Endpoint.h"

namespace orvalin::lsp::params {

/// `params` itself, which must be an object.
const Json& object(const Json& params, std::string_view what);
/// The member `key` of `obj`, which must be present and an object.
const Json& objectField(const Json& obj, std::string_view key);
std::string stringField(const Json& obj, std::string_view key);
/// Absent or null gives none.
std::optional<std::string> optStringField(const Json& obj, std::string_view key);
int32_t intField(const Json& obj, std::string_view key);
std::optional<int32_t> optIntField(const Json& obj, std::string_view key);

/// A protocol position.
struct Position {
  int32_t line = 0;
  int32_t character = 0;
};
Position position(const Json& obj);

/// `textDocument.uri` of a request or notification.
std::string documentUri(const Json& params);

}  // namespace orvalin::lsp::params
