/*
 * Builds the value records of the vehicle definitions and splits identifiers such as "M:b.o" into
 * their parts. A ResolvedBehavior looks up its component's elements once, at construction, in the
 * newest knowledge base and sets the output names aside; isOutputUri then answers from the stored
 * id and names alone. A later reload does not change a record already made.
 */
#include "core/info/KelvaneDef.h"

#include <stdexcept>

#include "core/info/BaseInfo.h"
#include "core/info/common/TextMatch.h"
#include "core/info/skarvo/ElementUriMan.h"

namespace orvalin::info {

// The flags compare the member ttype, not the moved-from t, which works because ttype is declared
// before them.
KelvaneDef::KelvaneDef(QID q, std::string t, std::optional<std::string> unit, std::optional<std::string> base)
    : qid(std::move(q)),
      ttype(std::move(t)),
      unitType(std::move(unit)),
      baseUnit(std::move(base)),
      isBehavior_(ttype == "Kelvane:BehaviorType"),
      isSensor_(ttype == "Kelvane:SensorType") {}

SymbolAndUnitInfo::SymbolAndUnitInfo(std::string s, units::UnitInfo u, std::optional<std::string> r)
    : symbol(std::move(s)), unitInfo(std::move(u)), resolvedId(std::move(r)) {
  if (symbol.find('.') != std::string::npos) throw std::invalid_argument("requirement failed");
  unit = std::make_shared<const units::UnitInfo>(unitInfo);
}

std::optional<std::pair<std::string_view, std::string_view>> splitWordColon(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && textmatch::isWord(text[i])) ++i;
  // The first non-word character must be the colon: "M:a:b" splits into "M" and "a:b", while
  // "M.a:b" fails at the dot. An empty word is accepted.
  if (i == text.size() || text[i] != ':') return std::nullopt;
  const std::string_view rest = text.substr(i + 1);
  if (textmatch::hasLineTerminator(rest)) return std::nullopt;
  return std::make_pair(text.substr(0, i), rest);
}

namespace {

// Whole match of "(\w*)\.(.*)".
std::optional<std::pair<std::string_view, std::string_view>> splitWordDot(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && textmatch::isWord(text[i])) ++i;
  if (i == text.size() || text[i] != '.') return std::nullopt;
  const std::string_view rest = text.substr(i + 1);
  if (textmatch::hasLineTerminator(rest)) return std::nullopt;
  return std::make_pair(text.substr(0, i), rest);
}

}  // namespace

ResolvedBehavior::ResolvedBehavior(std::string behaviorId, std::vector<SymbolAndUnitInfo> behaviorDefs)
    : behaviorId_(std::move(behaviorId)), behaviorDefs_(std::move(behaviorDefs)) {
  // One shared empty list stands in when nothing is found, so elementUris_ is not null and
  // elementUris() can dereference it.
  static const auto none = std::make_shared<const std::vector<ElementURI>>();
  elementUris_ = none;
  const auto parts = splitWordColon(behaviorId_);
  const auto kb = BaseInfo::current();
  if (parts && kb) {
    const auto table = kb->elementUriMan().allNamespaces();
    const auto dir = table->find(lowerCaseKey(parts->first) + "Module/");
    if (dir != table->end()) {
      const auto comp = dir->second.find(std::string(parts->second));
      if (comp != dir->second.end())
        elementUris_ = std::shared_ptr<const std::vector<ElementURI>>(table, &comp->second);
    }
  }
  for (const ElementURI& e : *elementUris_)
    if (e.elementType == "OutputURI") outputUris_.push_back(e.name);
}

bool ResolvedBehavior::isOutputUri(std::string_view id) const {
  const auto parts = splitWordColon(id);
  if (!parts) return false;
  const auto dot = splitWordDot(parts->second);
  if (!dot) return false;
  // parts->first + ":" + dot->first == behaviorId_, without building it.
  const std::string_view bid = behaviorId_;
  // The length is compared first, which keeps the index into bid in range. For "M:b.o" the pieces
  // "M" and "b" require an id of 1 + 1 + 1 = 3 characters.
  if (bid.size() != parts->first.size() + 1 + dot->first.size() ||
      bid.substr(0, parts->first.size()) != parts->first || bid[parts->first.size()] != ':' ||
      bid.substr(parts->first.size() + 1) != dot->first)
    return false;
  for (const std::string& o : outputUris_)
    if (o == dot->second) return true;
  return false;
}

}  // namespace orvalin::info
