#include "core/parsing/ast/Units.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/cutil/Console.h"
#include "core/cutil/FastHash.h"
#include "core/cutil/Text.h"

namespace orvalin::units {

namespace {

// Every name read, in the order first read; the fixed ids come first.
// Looking a name up takes no lock: a writer publishes each entry, and each
// larger slot array, whole, and never changes or frees one once published
// (names live until exit), so a reader sees a name or misses it and asks
// again under the lock. A check or a writer asks for ids by the thousand.
class NameTable {
 public:
  NameTable() {
    publish(1024);
    for (const char* fixed : {"unknownUnits", "none", "bool", "count", "second", "string"}) (void)idOf(fixed);
  }
  NameId idOf(std::string_view name) {
    const uint64_t h = hashOf(name);
    if (const Entry* e = find(*slots_.load(std::memory_order_acquire), name, h)) return e->id;
    std::lock_guard<std::mutex> lock(mutex_);
    Slots* slots = slots_.load(std::memory_order_relaxed);
    if (const Entry* e = find(*slots, name, h)) return e->id;
    const auto id = static_cast<NameId>(entries_.size());
    if (id >= names::kBroken) throw std::length_error("too many unit names");
    const Entry& entry = entries_.emplace_back(Entry{h, id, std::string(name)});
    if (entries_.size() * 2 > slots->size()) slots = publish(slots->size() * 2);
    else place(*slots, entry);
    return id;
  }
  const std::string& nameOf(NameId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.at(id).text;
  }

 private:
  struct Entry {
    uint64_t hash;
    NameId id;
    std::string text;
  };
  using Slots = std::vector<std::atomic<const Entry*>>;  // a power of two of them

  uint64_t hashOf(std::string_view name) const { return cutil::fastHashMix(cutil::fastHash(name) ^ seed_); }
  static const Entry* find(const Slots& slots, std::string_view name, uint64_t h) {
    const size_t mask = slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Entry* e = slots[i].load(std::memory_order_acquire);
      if (e == nullptr) return nullptr;
      if (e->hash == h && e->text == name) return e;
    }
  }
  static void place(Slots& slots, const Entry& entry) {
    const size_t mask = slots.size() - 1;
    size_t i = entry.hash & mask;
    while (slots[i].load(std::memory_order_relaxed) != nullptr) i = (i + 1) & mask;
    slots[i].store(&entry, std::memory_order_release);
  }
  // A new slot array holding every entry, made the one readers see; the old
  // one stays (a reader may still be in it).
  Slots* publish(size_t size) {
    Slots& slots = *arrays_.emplace_back(std::make_unique<Slots>(size));
    for (const Entry& e : entries_) place(slots, e);
    slots_.store(&slots, std::memory_order_release);
    return &slots;
  }

  // Mixed into every hash, so that no source can choose names that share slots.
  const uint64_t seed_ = static_cast<uint64_t>(std::random_device()()) << 32 | std::random_device()();
  std::mutex mutex_;
  std::deque<Entry> entries_;  // by id; never moves an element
  std::vector<std::unique_ptr<Slots>> arrays_;
  std::atomic<Slots*> slots_{nullptr};
};

NameTable& nameTable() {
  static NameTable* table = new NameTable;  // lives until exit: ids outlast every unit
  return *table;
}

// `text` (whose id is `id`) read as a base unit.
NameId readAsBase(std::string_view text, NameId id) {
  // No unit name or base unit the system reads holds a "."; one that does is
  // a broken table, not a unit to compare.
  if (text.find('.') != std::string_view::npos) return names::kBroken;
  if (text.size() == 4) {
    const std::string lower = cutil::lower(text);
    if (lower == "enum") return names::kCount;
    if (lower == "none") return names::kUnknownUnits;
  }
  return id;
}

UnitPtr predefined(const char* name) { return std::make_shared<const UnitInfo>(name); }

// Strict typed decoding of one element: "name" a string; the optional members
// absent, null or of their type; anything else fails the whole table.
UnitInfo decodeUnit(const nlohmann::json& j) {
  if (!j.is_object()) throw std::invalid_argument("unit is not an object");
  const auto name = j.find("name");
  if (name == j.end() || !name->is_string()) throw std::invalid_argument("name");
  auto optString = [&](const char* key) -> std::optional<std::string> {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(key);
    return it->get<std::string>();
  };
  std::optional<std::string> baseUnit = optString("baseUnit");
  std::optional<std::string> abbreviation = optString("abbreviation");
  std::optional<core::Position> position;
  const auto pos = j.find("position");
  if (pos != j.end() && !pos->is_null()) position = pos->get<core::Position>();
  if (baseUnit) baseUnit = cutil::lower(*baseUnit);
  return UnitInfo(name->get<std::string>(), std::move(baseUnit), std::move(abbreviation), position);
}

}  // namespace

UnitInfo::UnitInfo(std::string name, std::optional<std::string> baseUnit,
                   std::optional<std::string> abbreviation, std::optional<core::Position> position)
    : name(std::move(name)),
      baseUnit(std::move(baseUnit)),
      abbreviation(std::move(abbreviation)),
      position(position) {
  nameId_ = idOfName(this->name);
  nameBase_ = readAsBase(this->name, nameId_);
  ownBase_ = this->baseUnit ? readAsBase(*this->baseUnit, idOfName(*this->baseUnit)) : names::kAbsent;
}

NameId idOfName(std::string_view name) { return nameTable().idOf(name); }

const std::string& nameOfId(NameId id) { return nameTable().nameOf(id); }

bool UnitInfo::operator==(const UnitInfo& o) const {
  return name == o.name && baseUnit == o.baseUnit && abbreviation == o.abbreviation && position == o.position;
}

size_t UnitInfo::hash() const {
  size_t h = std::hash<std::string>()(name);
  h = cutil::hashCombine(h, baseUnit ? std::hash<std::string>()(*baseUnit) + 1 : 0);
  h = cutil::hashCombine(h, abbreviation ? std::hash<std::string>()(*abbreviation) + 1 : 0);
  h = cutil::hashCombine(h, position ? std::hash<core::Position>()(*position) + 1 : 0);
  return h;
}

std::string UnitInfo::toString() const { return pprint::textOf(*this); }

NameId UnitInfo::baseIdIn(const UnitBases* bases) const {
  NameId base = ownBase_;
  if (base == names::kAbsent) {
    if (bases == nullptr) throw std::logic_error("requirement failed: no unit table has been loaded");
    base = bases->entryBase(*this);
    if (base == names::kAbsent) base = nameBase_;
  }
  if (base == names::kBroken) throw std::logic_error("assertion failed");
  return base;
}

std::vector<UnitInfo> UnitInfo::parseJsonString(std::string_view text) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_array()) throw std::invalid_argument("not an array");
    std::vector<UnitInfo> units;
    units.reserve(j.size());
    for (const auto& element : j) units.push_back(decodeUnit(element));
    return units;
  } catch (const std::exception&) {
    cutil::printlnRed("cannot parse string for `List[UnitInfo]`");
    return {};
  }
}

const UnitPtr& UnknownUnitInfo() {
  static const UnitPtr u = predefined("unknownUnits");
  return u;
}
const UnitPtr& BooleanUnitInfo() {
  static const UnitPtr u = predefined("bool");
  return u;
}
const UnitPtr& CountUnitInfo() {
  static const UnitPtr u = predefined("count");
  return u;
}
const UnitPtr& SecondUnitInfo() {
  static const UnitPtr u = predefined("second");
  return u;
}
const UnitPtr& StringUnitInfo() {
  static const UnitPtr u = predefined("string");
  return u;
}

void UnitBases::set(NameId id, NameId base) {
  if (id >= byName_.size()) byName_.resize(id + 1, names::kAbsent);
  byName_[id] = base;
}

NameId UnitBases::ask(const UnitInfo& unit) const {
  const std::optional<UnitInfo> entry = resolver_(unit.name);
  return entry ? entry->ownBaseId() : names::kAbsent;
}

std::shared_ptr<const UnitBases> UnitBases::ofResolver(UnitResolver resolver) {
  auto bases = std::make_shared<UnitBases>();
  bases->resolver_ = std::move(resolver);
  return bases;
}

}  // namespace orvalin::units
