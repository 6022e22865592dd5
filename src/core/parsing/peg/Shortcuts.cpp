/*
 * Keeps the process-wide list of live shortcuts and holds the keyword lookup they use.
 * ShortcutBase's constructor and destructor add and remove each node under the registry's mutex.
 * Once the rules are defined, prepareShortcuts has each unprepared node derive its tables, and the
 * keyword nodes pass the result of leadingWordsOf to KeywordSet::add. Runs after that call
 * KeywordSet::at, which reads the set without a lock.
 */
#include "core/parsing/peg/Shortcuts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace orvalin::peg {

namespace {

// The shortcuts alive: grammars are built once, under their own static
// initialisation, so the list changes only then (and at exit).
struct Registry {
  std::mutex m;
  std::vector<detail::ShortcutBase*> all;
};
Registry& registry() {
  static Registry* r = new Registry;  // outlives every grammar's destruction at exit
  return *r;
}

}  // namespace

namespace detail {

ShortcutBase::ShortcutBase() {
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.m);
  r.all.push_back(this);
}

ShortcutBase::~ShortcutBase() {
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.m);
  r.all.erase(std::remove(r.all.begin(), r.all.end(), this), r.all.end());
}

KeywordSet::KeywordSet(bool (*isWordByte)(char)) {
  if (isWordByte != nullptr)
    for (unsigned b = 0; b < 256; ++b) wordByte_[b] = isWordByte(static_cast<char>(b));
}

void KeywordSet::add(std::string_view word) {
  // The limit is the width of the uint32_t masks in byFirst_, one bit per keyword.
  if (word.empty() || words_.size() == 32) throw std::invalid_argument("peg: at most 32 non-empty keywords");
  for (char ch : word)
    if (!wordByte_[static_cast<unsigned char>(ch)])
      throw std::invalid_argument("peg: keyword '" + std::string(word) + "' is no word");
  for (const Word& w : words_)
    if (w.text == word)
      throw std::invalid_argument("peg: keyword '" + std::string(word) + "' twice in one choice");
  // The bit is the index the word is about to get, so this must precede the push_back.
  byFirst_[static_cast<unsigned char>(word[0])] |= uint32_t{1} << words_.size();
  Word w{std::string(word)};
  const size_t n = std::min<size_t>(word.size(), 8);
  const std::array<unsigned char, 8> ones{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // For "if", head holds two bytes and mask is 0xff in those two, zero elsewhere; at() loads text
  // the same way, so byte order doesn't matter.
  std::memcpy(&w.head, word.data(), n);
  std::memcpy(&w.mask, ones.data(), n);
  words_.push_back(std::move(w));
}

size_t KeywordSet::at(std::string_view text, size_t q) const {
  if (q >= text.size()) return size();
  // Most words asked about begin with no keyword's first character.
  uint32_t left = byFirst_[static_cast<unsigned char>(text[q])];
  if (left == 0) return size();
  const std::string_view rest = text.substr(q);
  uint64_t first8 = 0;
  std::memcpy(&first8, rest.data(), std::min<size_t>(rest.size(), 8));
  for (; left != 0; left &= left - 1) {
    const int i = std::countr_zero(left);
    const Word& w = words_[i];
    const size_t n = w.text.size();
    if (rest.size() < n || (first8 & w.mask) != w.head) continue;
    // Head covered the first eight bytes; shorter keywords skip this loop.
    size_t j = 8;
    while (j < n && rest[j] == w.text[j]) ++j;
    // "if" is refused in "iffy", but the search goes on, as a longer keyword may share the first
    // character.
    if (j < n || (rest.size() > n && wordByte_[static_cast<unsigned char>(rest[n])])) continue;
    return static_cast<size_t>(i);
  }
  return size();
}

std::vector<std::string> leadingWordsOf(const NodeBase* p) {
  std::vector<const std::string*> words;
  std::vector<std::string> out;
  if (p == nullptr || !p->leadingWords(words)) return out;
  // Repeats are dropped because KeywordSet::add throws on them.
  for (const std::string* w : words)
    if (std::find(out.begin(), out.end(), *w) == out.end()) out.push_back(*w);
  return out;
}

}  // namespace detail

void prepareShortcuts() {
  Registry& r = registry();
  std::vector<detail::ShortcutBase*> todo;
  {
    const std::lock_guard<std::mutex> lock(r.m);
    for (detail::ShortcutBase* s : r.all)
      if (!s->prepared) todo.push_back(s);
  }
  // Runs unlocked: a prepare that built or destroyed a shortcut would lock the mutex again.
  for (detail::ShortcutBase* s : todo) {
    s->prepare();
    // Set last, so a node whose prepare throws is retried by the next call.
    s->prepared = true;
  }
}

std::vector<const detail::ShortcutBase*> shortcuts() {
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.m);
  return {r.all.begin(), r.all.end()};
}

}  // namespace orvalin::peg
