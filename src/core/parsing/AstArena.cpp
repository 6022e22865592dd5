#include "core/parsing/AstArena.h"

#include <algorithm>
#include <cstring>

#include "core/parsing/Ast.h"

namespace orvalin::ast {

namespace {
// Blocks are of one size, chosen from the expected size of the tree: room for
// a small tree in one block, and for a large one blocks that keep the unused
// tail of the last block small.
constexpr size_t kSmallestBlock = 4096;
constexpr size_t kLargestBlock = size_t{1} << 20;
thread_local const ArenaScope* tCurrent = nullptr;
}  // namespace

Arena::Arena(size_t expected)
    : nextBlock_(std::clamp(expected, kSmallestBlock, kLargestBlock)) {}

Arena::~Arena() {
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) (*it)->~Node();
  for (auto it = others_.rbegin(); it != others_.rend(); ++it) it->destroy(it->p);
  for (void* b : blocks_) ::operator delete(b);
}

void* Arena::grow(size_t bytes, size_t align) {
  const size_t size = std::max(nextBlock_, bytes + align);
  char* block = static_cast<char*>(::operator new(size));
  blocks_.push_back(block);
  reserved_ += size;
  next_ = block;
  end_ = block + size;
  return allocate(bytes, align);
}

std::string_view Arena::copy(std::string_view text) {
  if (text.empty()) return {};
  char* p = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

ArenaScope::ArenaScope(Arena& arena, std::string_view source)
    : arena_(arena), source_(source), outer_(tCurrent) {
  tCurrent = this;
}

ArenaScope::~ArenaScope() { tCurrent = outer_; }

const ArenaScope* ArenaScope::current() { return tCurrent; }

namespace detail {
Arena& fallbackArena() {
  static Arena* arena = new Arena();  // never destroyed: records may be read until exit
  return *arena;
}
std::mutex& fallbackMutex() {
  static std::mutex m;
  return m;
}
}  // namespace detail

std::string_view keepText(std::string_view text) {
  if (const ArenaScope* s = ArenaScope::current()) return s->arena().copy(text);
  std::lock_guard<std::mutex> lock(detail::fallbackMutex());
  return detail::fallbackArena().copy(text);
}

}  // namespace orvalin::ast
