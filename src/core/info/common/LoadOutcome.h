#pragma once
// What a table loader gives back: the table, or the text of why there is none
// (which the manager prints as an "Error:" line).
#include <optional>
#include <string>
#include <utility>

namespace orvalin::info {

template <class T> struct LoadOutcome {
  std::optional<T> value;
  std::string error;

  static LoadOutcome ok(T v) { return LoadOutcome{std::move(v), {}}; }
  static LoadOutcome failed(std::string why) { return LoadOutcome{std::nullopt, std::move(why)}; }
};

}  // namespace orvalin::info
