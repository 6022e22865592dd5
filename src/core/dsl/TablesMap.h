#pragma once
// The tables of the aggregates or behaviors nested in one scope, by name.
//
// A mission may hold tens of thousands of aggregates; each is recorded once,
// when its scope closes, and afterwards only looked up by name. So the
// entries live in one array, in the order they were first recorded, beside
// an open-addressing index of their hashes: recording one costs no
// allocation of its own. A reader that lists the names sorts them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalin::dsl {

struct Symbols;
using SymbolsPtr = std::shared_ptr<const Symbols>;

/// Aggregate name ("" for an unnamed one) or behavior id to its tables.
class TablesMap {
 public:
  using value_type = std::pair<std::string, SymbolsPtr>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  /// In the order the names were first recorded.
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator find(std::string_view name) const;
  size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
  /// Throws std::out_of_range for a name not recorded.
  const SymbolsPtr& at(std::string_view name) const;

  /// Records `tables` under `name`, replacing what was recorded there.
  void insert_or_assign(std::string_view name, SymbolsPtr tables);
  /// Records `tables` under `name` unless the name is recorded; whether it was.
  bool emplace(std::string_view name, SymbolsPtr tables);
  /// Room for `n` names without growing.
  void reserve(size_t n);

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t entry = 0;  // 1 + the entry's index; 0: a free slot
  };
  static uint32_t hashOf(std::string_view name);
  /// The index of the slot of `name`, else of the free slot where it would
  /// go; kNoSlot while there is no index.
  size_t probe(std::string_view name, uint32_t hash) const;
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  /// Adds a name not recorded; `free` is the slot probe() gave for it.
  void add(size_t free, std::string_view name, uint32_t hash, SymbolsPtr tables);
  void rebuildIndex(size_t slots);

  std::vector<value_type> entries_;
  std::vector<Slot> slots_;  // a power of two long, at most half full
};

}  // namespace orvalin::dsl
