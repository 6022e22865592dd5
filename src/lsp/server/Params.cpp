/*
 * Reads typed values out of JSON parameters and throws InvalidParams on a mismatch. The helpers
 * build on each other: a position or a document URI is reached by narrowing from object to member
 * to scalar, so the error names the first level that fails.
 */
#include "lsp/server/Params.h"

#include <limits>

namespace orvalin::lsp::params {

namespace {

// Being noreturn lets callers end on a call to it without a return value. For key "uri" and "a
// string" the text reads: invalid params: "uri" must be a string.
[[noreturn]] void bad(std::string_view key, std::string_view wanted) {
  throw InvalidParams("invalid params: \"" + std::string(key) + "\" must be " + std::string(wanted));
}

}  // namespace

const Json& object(const Json& params, std::string_view what) {
  if (!params.is_object()) throw InvalidParams("invalid params: " + std::string(what) + " must be an object");
  return params;
}

// The result refers into `obj`, so it is valid only while the caller keeps that JSON alive and
// unchanged.
const Json& objectField(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) bad(key, "an object");
  return *it;
}

std::string stringField(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) bad(key, "a string");
  return it->get<std::string>();
}

std::optional<std::string> optStringField(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) bad(key, "a string");
  return it->get<std::string>();
}

std::optional<int32_t> optIntField(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // Unsigned values are compared as unsigned first, because one above the int64 range would not
  // survive being read as int64. For example, 3000000000 exceeds 2147483647 and is rejected, while
  // -5 goes to the signed branch.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      bad(key, "a 32-bit integer");
    return static_cast<int32_t>(it->get<uint64_t>());
  }
  if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      bad(key, "a 32-bit integer");
    return static_cast<int32_t>(v);
  }
  // Strings, booleans and fractional number types such as 1.0 end here.
  bad(key, "an integer");
}

int32_t intField(const Json& obj, std::string_view key) {
  auto v = optIntField(obj, key);
  // An explicit null counts as missing for a required field.
  if (!v) bad(key, "an integer");
  return *v;
}

Position position(const Json& obj) {
  const Json& p = objectField(obj, "position");
  Position out{intField(p, "line"), intField(p, "character")};
  // Zero is valid, as positions count from 0; line -1 fits an int32 but is rejected here.
  if (out.line < 0 || out.character < 0) bad("position", "at line and character 0 or more");
  return out;
}

std::string documentUri(const Json& params) {
  return stringField(objectField(object(params, "params"), "textDocument"), "uri");
}

}  // namespace orvalin::lsp::params
