#include "core/parsing/ast/AstArena.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

#include "core/parsing/ast/Ast.h"

namespace orvalin::ast {

namespace {
// The first block is about the expected size of the tree; each further one
// doubles, up to the largest size, so a small tree wastes little and a large
// one needs few blocks.
constexpr size_t kSmallestBlock = 256;
constexpr size_t kLargestBlock = size_t{2} << 20;

// A largest block is mapped on its own, so that its memory goes back to the
// system with the tree. No huge pages: a huge page is zeroed whole at its
// first touch (and may make the kernel compact memory first), which cost more
// system time than the page faults it saved and up to a block of resident
// memory the tree never used. Null when the mapping fails.
void* mapLargeBlock() {
  void* block = mmap(nullptr, kLargestBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

// Largest blocks that released trees gave back, for the next large tree of the
// process (a server or a benchmark parses again and again): their pages are
// resident already, so that tree pays no page faults for them. At most
// kSpareBlocks are kept; the rest go back to the system at once.
constexpr size_t kSpareBlocks = 16;
struct SpareBlocks {
  std::mutex mutex;
  void* blocks[kSpareBlocks];
  size_t count = 0;
};
SpareBlocks& spares() {
  static SpareBlocks* s = new SpareBlocks();  // never destroyed: trees may go at exit
  return *s;
}
void* takeSpareBlock() {
  SpareBlocks& s = spares();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.count > 0 ? s.blocks[--s.count] : nullptr;
}
void giveBackBlock(void* block) {
  SpareBlocks& s = spares();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.count < kSpareBlocks) {
      s.blocks[s.count++] = block;
      return;
    }
  }
  munmap(block, kLargestBlock);
}

// Kept per thread, not in a parse context: `make<T>` is called by every
// record's builder, inside parses and outside them (the validator and the
// converters build records too), and none of those calls is handed a
// context; parses on other threads (the language server's) each have their
// own scope.
thread_local const ArenaScope* tCurrent = nullptr;
}  // namespace

Arena::Arena(size_t expected) : nextBlock_(std::clamp(expected, kSmallestBlock, kLargestBlock)) {}

Arena::~Arena() {
  for (NodeChunk* c = nodes_; c != nullptr; c = c->previous)
    for (uint32_t i = c->count; i > 0; --i) c->items()[i - 1]->~Node();
  for (auto it = others_.rbegin(); it != others_.rend(); ++it) it->destroy(it->p);
  for (const Block& b : blocks_) {
    if (b.mapped) giveBackBlock(b.p);
    else ::operator delete(b.p);
  }
}

void* Arena::grow(size_t bytes, size_t align) {
  wasted_ += static_cast<size_t>(end_ - next_);
  const size_t size = std::max(nextBlock_, bytes + align);
  nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
  void* mapped = nullptr;
  if (size == kLargestBlock) {
    mapped = takeSpareBlock();
    if (mapped == nullptr) mapped = mapLargeBlock();
  }
  const bool large = mapped != nullptr;
  char* block = static_cast<char*>(large ? mapped : ::operator new(size));
  blocks_.push_back({block, large});
  reserved_ += size;
  next_ = block;
  end_ = block + size;
  return allocate(bytes, align);
}

void Arena::addNodeChunk() {
  // Chunks grow with the tree, from a few entries to about a page.
  const uint32_t capacity = nodes_ == nullptr ? 14 : std::min<uint32_t>(nodes_->capacity * 2 + 2, 1022);
  void* mem = allocate(sizeof(NodeChunk) + capacity * sizeof(Node*), alignof(NodeChunk));
  auto* chunk = static_cast<NodeChunk*>(mem);
  chunk->previous = nodes_;
  chunk->count = 0;
  chunk->capacity = capacity;
  nodes_ = chunk;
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
std::recursive_mutex& fallbackMutex() {
  static std::recursive_mutex m;  // a record built there may keep texts there too
  return m;
}
}  // namespace detail

std::string_view keepText(std::string_view text) {
  if (const ArenaScope* s = ArenaScope::current()) return s->arena().copy(text);
  std::lock_guard<std::recursive_mutex> lock(detail::fallbackMutex());
  return detail::fallbackArena().copy(text);
}

std::string_view keepView(std::string_view text) {
  if (const ArenaScope* s = ArenaScope::current(); s != nullptr && s->keeps(text)) return text;
  return keepText(text);
}

void* keepBytes(size_t bytes, size_t align) {
  if (const ArenaScope* s = ArenaScope::current()) return s->arena().allocate(bytes, align);
  std::lock_guard<std::recursive_mutex> lock(detail::fallbackMutex());
  return detail::fallbackArena().allocate(bytes, align);
}

}  // namespace orvalin::ast
