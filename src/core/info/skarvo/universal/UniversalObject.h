#pragma once
// The vehicle application's universal variables (Universal:<name> in missions):
// the record, the two readers (Source/data/UniversalURI.cpp and the packaged
// json/Universal.json) and the table of one knowledge base.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/info/common/LoadOutcome.h"
#include "core/pprint/Describe.h"
#include "core/session/BaseResources.h"

namespace orvalin::info {

struct UniversalObject {
  std::string id;                  ///< the C++ constant, after "UniversalURI::"
  std::string name;                ///< the name missions write
  std::optional<int32_t> posLine;  ///< declaration line in UniversalURI.cpp, from 1

  bool operator==(const UniversalObject&) const = default;
};
ORVALIN_DESCRIBE(UniversalObject, id, name, posLine)

namespace UniversalCppParser {
/// Every line that is one whole declaration
/// `const UniversalURI UniversalURI::<ID>("<name>"...`, in line order. A
/// carriage return ending a line is not part of it, so CRLF files read like
/// LF files. Other lines are skipped silently.
/// `rejected`, when given, receives the numbers of the lines that begin like a
/// declaration ("const UniversalURI") but are none, so they can be reported.
std::vector<UniversalObject> parseUniversals(std::string_view text, std::vector<int32_t>* rejected = nullptr);
}  // namespace UniversalCppParser

namespace UniversalJsonParser {
/// The packaged table; all or nothing: a text that does not decode prints
/// "cannot parse string for `List[UniversalObject]`" in red and gives none.
std::vector<UniversalObject> parseUniversals(std::string_view text);
}  // namespace UniversalJsonParser

/// The universal table of one knowledge base, loaded on its first query.
/// Loads and queries may come from several threads: a load builds a complete
/// new list and swaps it in under the lock.
class UniversalMan {
 public:
  explicit UniversalMan(std::shared_ptr<const core::BaseResources> baseResources);

  /// The name of every universal in table order, duplicates kept.
  std::vector<std::string> universalNames();
  /// The first universal whose name is exactly `name`.
  std::optional<UniversalObject> universalObject(std::string_view name);

  /// False when the load reported an error: there is then no table (not an
  /// empty one), and the queries above find nothing until the next
  /// loadUniversals.
  bool hasTable();

  /// Loads the table again from its source, replacing the previous one.
  void loadUniversals();

  /// The universals of the source tree under `skarvoDir`, or the failure text.
  static LoadOutcome<std::vector<UniversalObject>> loadUniversalsFromSkarvo(const std::string& skarvoDir);

 private:
  using Table = std::vector<UniversalObject>;
  std::shared_ptr<const Table> table();
  void loadLocked();
  LoadOutcome<Table> doLoadUniversals();
  LoadOutcome<Table> loadUniversalsFromInternal();

  std::shared_ptr<const core::BaseResources> baseResources_;
  std::mutex mutex_;
  std::shared_ptr<const Table> universals_;  // absent until the first load
  bool present_ = false;                     // whether the last load gave a table
};

}  // namespace orvalin::info
