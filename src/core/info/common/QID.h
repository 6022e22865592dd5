#pragma once
// The qualified identifier by which a vehicle definition or an element is named.
#include <cstddef>
#include <functional>
#include <string>

#include "core/cutil/FastHash.h"
#include "core/pprint/Describe.h"

namespace orvalin::info {

/// A qualified identifier: prefix ":" id, printed without escaping.
struct QID {
  std::string prefix;
  std::string id;

  QID() = default;
  QID(std::string p, std::string i) : prefix(std::move(p)), id(std::move(i)) {}
  bool operator==(const QID&) const = default;
  std::string toString() const { return prefix + ":" + id; }
  size_t hash() const {
    return cutil::hashCombine(std::hash<std::string>()(prefix), std::hash<std::string>()(id));
  }

  ORVALIN_FIELDS(QID, prefix, id)
};

}  // namespace orvalin::info

template <> struct std::hash<orvalin::info::QID> {
  size_t operator()(const orvalin::info::QID& q) const { return q.hash(); }
};
