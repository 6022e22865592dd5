#pragma once
// The records in which the vehicle definitions are handed to name resolution
// and the reports: definition entries (named by qualified identifiers), behavior
// settings, resolved behaviors and the keyword documentation.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cutil/FastHash.h"
#include "core/info/common/QID.h"
#include "core/info/skarvo/ElementURI.h"
#include "core/parsing/ast/Units.h"
#include "core/pprint/Describe.h"

namespace orvalin::info {

/// One vehicle-definition entry: a behavior, a sensor or an element of a module.
struct KelvaneDef {
  QID qid;
  std::string ttype;  ///< e.g. "Kelvane:BehaviorType", "Kelvane:DataUriType"
  std::optional<std::string> unitType;
  std::optional<std::string> baseUnit;

  KelvaneDef(QID q, std::string t, std::optional<std::string> unit = std::nullopt,
             std::optional<std::string> base = std::nullopt);

  bool isBehavior() const { return isBehavior_; }
  bool isSensor() const { return isSensor_; }
  /// Equality covers the four fields; the flags follow from `ttype`.
  bool operator==(const KelvaneDef& o) const {
    return qid == o.qid && ttype == o.ttype && unitType == o.unitType && baseUnit == o.baseUnit;
  }
  size_t hash() const { return pprint::valueHash(*this); }

  ORVALIN_FIELDS(KelvaneDef, qid, ttype, unitType, baseUnit)

 private:
  bool isBehavior_;
  bool isSensor_;
};

/// One behavior setting. Its symbol never holds "."; constructing one that
/// does throws std::invalid_argument("requirement failed").
struct SymbolAndUnitInfo {
  std::string symbol;
  units::UnitInfo unitInfo;
  std::optional<std::string> resolvedId;
  /// `unitInfo` as one shared record, made with this record and shared by its
  /// copies: every use of the setting in a mission holds that one unit. Not
  /// part of the value.
  units::UnitPtr unit;

  SymbolAndUnitInfo(std::string s, units::UnitInfo u, std::optional<std::string> r = std::nullopt);
  bool operator==(const SymbolAndUnitInfo& o) const {
    return symbol == o.symbol && unitInfo == o.unitInfo && resolvedId == o.resolvedId;
  }
  size_t hash() const { return pprint::valueHash(*this); }

  ORVALIN_FIELDS(SymbolAndUnitInfo, symbol, unitInfo, resolvedId)
};

/// A behavior with its settings and the element URIs of its component, as
/// the newest knowledge base held them when the record was made.
class ResolvedBehavior {
 public:
  ResolvedBehavior(std::string behaviorId, std::vector<SymbolAndUnitInfo> behaviorDefs);

  const std::string& behaviorId() const { return behaviorId_; }
  const std::vector<SymbolAndUnitInfo>& behaviorDefs() const { return behaviorDefs_; }
  const std::vector<ElementURI>& elementUris() const { return *elementUris_; }
  /// Names of the component's "OutputURI" elements, in declaration order.
  const std::vector<std::string>& outputUris() const { return outputUris_; }
  /// `id` is module ":" behavior "." output and names an output of this behavior.
  bool isOutputUri(std::string_view id) const;

  /// Equality covers behaviorId and behaviorDefs only.
  bool operator==(const ResolvedBehavior& o) const {
    return behaviorId_ == o.behaviorId_ && behaviorDefs_ == o.behaviorDefs_;
  }
  size_t hash() const {
    size_t h = std::hash<std::string>()(behaviorId_);
    for (const SymbolAndUnitInfo& d : behaviorDefs_) h = cutil::hashCombine(h, d.hash());
    return h;
  }

 private:
  std::string behaviorId_;
  std::vector<SymbolAndUnitInfo> behaviorDefs_;
  /// Points into the knowledge base's element table, which it keeps alive:
  /// a mission makes one record per behavior statement, and copying the
  /// component's elements for each cost more than the rest of the lookup.
  std::shared_ptr<const std::vector<ElementURI>> elementUris_;
  std::vector<std::string> outputUris_;
};

struct KeywordDoc {
  std::string keyword;
  std::string doc;
  bool operator==(const KeywordDoc&) const = default;
  size_t hash() const { return pprint::valueHash(*this); }
  ORVALIN_FIELDS(KeywordDoc, keyword, doc)
};

struct KelvaneMeta {
  std::vector<KeywordDoc> keywordDocs;
  bool operator==(const KelvaneMeta&) const = default;
  size_t hash() const { return pprint::valueHash(*this); }
  ORVALIN_FIELDS(KelvaneMeta, keywordDocs)
};

/// Splits `text` at the colon after a run of word characters: the whole text
/// must match "(\w*):(.*)" ("." excluding line ends).
std::optional<std::pair<std::string_view, std::string_view>> splitWordColon(std::string_view text);

}  // namespace orvalin::info
