#pragma once
// Strict, typed decoding of the packaged JSON tables: a member has exactly the
// JSON type its field needs (an integer field takes no float, no string),
// optional members may be absent or null, other members are ignored, and one
// bad element discards the whole document.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvalin::info::json {

/// Parses `text`; none when it is not JSON. Never throws.
inline std::optional<nlohmann::json> parse(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

inline bool getString(const nlohmann::json& obj, const char* key, std::string& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

inline bool getOptString(const nlohmann::json& obj, const char* key, std::optional<std::string>& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    out.reset();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

/// A JSON integer that fits 32 bits.
inline bool asInt32(const nlohmann::json& v, int32_t& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    out = static_cast<int32_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  const auto i = v.get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(i);
  return true;
}

inline bool getInt(const nlohmann::json& obj, const char* key, int32_t& out) {
  const auto it = obj.find(key);
  return it != obj.end() && asInt32(*it, out);
}

inline bool getOptInt(const nlohmann::json& obj, const char* key, std::optional<int32_t>& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    out.reset();
    return true;
  }
  int32_t v = 0;
  if (!asInt32(*it, v)) return false;
  out = v;
  return true;
}

/// A JSON array whose every element is an object that `decodeOne` accepts;
/// none when the text is not such an array.
template <class T, class F> std::optional<std::vector<T>> decodeList(std::string_view text, F decodeOne) {
  auto j = parse(text);
  if (!j || !j->is_array()) return std::nullopt;
  std::vector<T> out;
  out.reserve(j->size());
  for (const auto& e : *j) {
    if (!e.is_object()) return std::nullopt;
    std::optional<T> v = decodeOne(e);
    if (!v) return std::nullopt;
    out.push_back(std::move(*v));
  }
  return out;
}

}  // namespace orvalin::info::json
