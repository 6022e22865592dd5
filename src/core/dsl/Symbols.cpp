#include "core/dsl/Symbols.h"

#include "core/dsl/Smart.h"
#include "core/pprint/Describe.h"

namespace orvalin::dsl {

namespace {

template <class T>
bool samePtr(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool sameArray(const std::optional<ast::Ptr<ast::ArrayDeclType>>& a,
               const std::optional<ast::Ptr<ast::ArrayDeclType>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return **a == **b;
}

bool sameEntries(const SymbolMap& a, const SymbolMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || !samePtr(i->second, j->second)) return false;
  return true;
}

bool sameTables(const TablesMap& a, const TablesMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || !samePtr(i->second, j->second)) return false;
  return true;
}

bool sameInserts(const InsertMap& a, const InsertMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || i->second.first != j->second.first ||
        !samePtr(i->second.second, j->second.second))
      return false;
  return true;
}

size_t hashText(const std::string& s) { return std::hash<std::string>()(s); }

}  // namespace

SymbolEntry::SymbolEntry(QID qid_, units::UnitPtr unitInfo_, bool isOutput_,
                         std::optional<ast::Ptr<ast::ArrayDeclType>> arrayInfo_,
                         std::shared_ptr<const Smart> smartDefinition_)
    : qid(std::move(qid_)),
      unitInfo(unitInfo_ ? std::move(unitInfo_) : units::UnknownUnitInfo()),
      isOutput(isOutput_),
      arrayInfo(std::move(arrayInfo_)),
      smartDefinition(std::move(smartDefinition_)) {}

bool SymbolEntry::operator==(const SymbolEntry& o) const {
  return qid == o.qid && *unitInfo == *o.unitInfo && isOutput == o.isOutput &&
         sameArray(arrayInfo, o.arrayInfo) && samePtr(smartDefinition, o.smartDefinition);
}

size_t SymbolEntry::hash() const {
  size_t h = qid.hash();
  h = pprint::hashCombine(h, unitInfo->hash());
  h = pprint::hashCombine(h, isOutput ? 1 : 0);
  h = pprint::hashCombine(h, arrayInfo ? (*arrayInfo)->hash() : 0);
  h = pprint::hashCombine(h, smartDefinition ? smartDefinition->hash() : 0);
  return h;
}

std::string SymbolEntry::toString() const {
  return "SymbolEntry(" + qid.toString() + "," + unitInfo->toString() + "," +
         (isOutput ? "true" : "false") + "," +
         (arrayInfo ? "Some(" + (*arrayInfo)->toString() + ")" : std::string("None")) + "," +
         (smartDefinition ? "Some(" + smartDefinition->toString() + ")" : std::string("None")) + ")";
}

bool Symbols::operator==(const Symbols& o) const {
  return sameEntries(usedSettings, o.usedSettings) && sameEntries(settings, o.settings) &&
         sameInserts(inserts, o.inserts) && sameTables(aggregates, o.aggregates) &&
         sameTables(behaviors, o.behaviors);
}

size_t Symbols::hash() const {
  size_t h = 0x5b;
  for (const auto& [k, v] : usedSettings) h = pprint::hashCombine(h, pprint::hashCombine(hashText(k), v->hash()));
  for (const auto& [k, v] : settings) h = pprint::hashCombine(h, pprint::hashCombine(hashText(k), v->hash()));
  for (const auto& [k, v] : inserts)
    h = pprint::hashCombine(h, pprint::hashCombine(hashText(k), pprint::hashCombine(hashText(v.first), v.second->hash())));
  for (const auto& [k, v] : aggregates) h = pprint::hashCombine(h, pprint::hashCombine(hashText(k), v->hash()));
  for (const auto& [k, v] : behaviors) h = pprint::hashCombine(h, pprint::hashCombine(hashText(k), v->hash()));
  return h;
}

AstValidationInfo::AstValidationInfo(std::string id_, SymbolsPtr symbols_)
    : id(std::move(id_)), symbols(symbols_ ? std::move(symbols_) : std::make_shared<const Symbols>()) {}

bool AstValidationInfo::operator==(const AstValidationInfo& o) const {
  return id == o.id && *symbols == *o.symbols;
}

size_t AstValidationInfo::hash() const { return pprint::hashCombine(hashText(id), symbols->hash()); }

}  // namespace orvalin::dsl
