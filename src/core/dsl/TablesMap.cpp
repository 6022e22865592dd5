/*
 * Keeps named tables in an insertion-ordered array and finds them through a hash index with linear
 * probing. Lookups and insertions both start with probe(), whose slot either holds the name or is
 * free for it. Slots store positions rather than pointers, so growth of the array leaves the index
 * valid, though it invalidates iterators and references handed out earlier.
 */
#include "core/dsl/TablesMap.h"

#include <stdexcept>
#include <tuple>

#include "core/cutil/FastHash.h"

namespace orvalin::dsl {

uint32_t TablesMap::hashOf(std::string_view name) { return static_cast<uint32_t>(cutil::fastHash(name)); }

size_t TablesMap::probe(std::string_view name, uint32_t hash) const {
  if (slots_.empty()) return kNoSlot;
  const size_t mask = slots_.size() - 1;
  // The mask wraps the walk: with 16 slots, a hash of 47 starts at slot 15 and goes on to 0. It
  // ends because at least half the slots are free.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0 || (s.hash == hash && entries_[s.entry - 1].first == name)) return i;
  }
}

TablesMap::const_iterator TablesMap::find(std::string_view name) const {
  const size_t i = probe(name, hashOf(name));
  if (i == kNoSlot || slots_[i].entry == 0) return end();
  return entries_.begin() + (slots_[i].entry - 1);
}

const SymbolsPtr& TablesMap::at(std::string_view name) const {
  const auto it = find(name);
  if (it == end()) throw std::out_of_range("TablesMap::at: no tables of " + std::string(name));
  return it->second;
}

void TablesMap::insert_or_assign(std::string_view name, SymbolsPtr tables) {
  const uint32_t hash = hashOf(name);
  const size_t i = probe(name, hash);
  if (i != kNoSlot && slots_[i].entry != 0) entries_[slots_[i].entry - 1].second = std::move(tables);
  else add(i, name, hash, std::move(tables));
}

bool TablesMap::emplace(std::string_view name, SymbolsPtr tables) {
  const uint32_t hash = hashOf(name);
  const size_t i = probe(name, hash);
  if (i != kNoSlot && slots_[i].entry != 0) return false;
  add(i, name, hash, std::move(tables));
  return true;
}

void TablesMap::reserve(size_t n) {
  entries_.reserve(n);
  size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  if (slots > slots_.size()) rebuildIndex(slots);
}

void TablesMap::add(size_t free, std::string_view name, uint32_t hash, SymbolsPtr tables) {
  // Eight entries fit in 16 slots; the ninth gives 18 > 16 and doubles the index to 32.
  if (2 * (entries_.size() + 1) > slots_.size()) {
    rebuildIndex(slots_.empty() ? 16 : 2 * slots_.size());
    // The old slot number means nothing in the rebuilt index, and was kNoSlot if there was none.
    free = probe(name, hash);
  }
  // Built in place: the name is copied once.
  entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                        std::forward_as_tuple(std::move(tables)));
  slots_[free] = Slot{hash, static_cast<uint32_t>(entries_.size())};
}

// Names are already distinct, so stored hashes suffice to place them again without comparing text.
void TablesMap::rebuildIndex(size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  const size_t mask = slots - 1;
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    size_t i = s.hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace orvalin::dsl
