#pragma once
// Where the records of one syntax tree live.
//
// A parse puts every record and every token text that is not a slice of the
// source into one `Arena`, owned together with the source by the parse
// result; the whole tree goes at once with the last holder of that result.
// Records point at each other with `Ptr<T>`, a plain non-owning handle, so a
// tree holds no reference counts and no cycles.
//
// `make<T>` builds in the arena of the innermost active `ArenaScope` of the
// thread. Outside any scope (trees built by hand in tests, a single rule run
// on its own) it builds in a process-wide arena that lives until exit.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvalin::ast {

struct Node;

/// A non-owning handle to an immutable record of an arena: `->`, `*`,
/// `if (p)`, comparison by identity. Null when default-constructed.
template <class T> class Ptr {
 public:
  using element_type = const T;
  using orvalin_handle = void;  // printed, compared and hashed by the pointee

  constexpr Ptr() noexcept = default;
  constexpr Ptr(std::nullptr_t) noexcept {}  // NOLINT: null converts implicitly
  constexpr explicit Ptr(const T* p) noexcept : p_(p) {}
  template <class U>
    requires std::is_convertible_v<const U*, const T*>
  constexpr Ptr(const Ptr<U>& o) noexcept : p_(o.get()) {}  // NOLINT: widening, as for pointers

  const T* operator->() const noexcept { return p_; }
  const T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  const T* get() const noexcept { return p_; }

  template <class U> bool operator==(const Ptr<U>& o) const noexcept {
    return static_cast<const void*>(p_) == static_cast<const void*>(o.get());
  }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }

 private:
  const T* p_ = nullptr;
};

/// An optional handle in the size of a handle: reads like
/// std::optional<Ptr<T>> (and converts to and from one), with null as the
/// absent value. A present value is never null.
template <class T> class OptPtr {
 public:
  using value_type = Ptr<T>;
  using orvalin_optional = void;  // printed, compared and hashed as an optional

  constexpr OptPtr() noexcept = default;
  constexpr OptPtr(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  template <class U>
    requires std::is_convertible_v<const U*, const T*>
  constexpr OptPtr(const Ptr<U>& p) noexcept : p_(p) {}  // NOLINT: as std::optional
  template <class U>
    requires std::is_convertible_v<const U*, const T*>
  constexpr OptPtr(const std::optional<Ptr<U>>& o) noexcept  // NOLINT: as std::optional
      : p_(o ? Ptr<T>(*o) : Ptr<T>()) {}
  template <class U>
    requires std::is_convertible_v<const U*, const T*>
  constexpr OptPtr(const OptPtr<U>& o) noexcept : p_(o ? Ptr<T>(*o) : Ptr<T>()) {}  // NOLINT

  constexpr bool has_value() const noexcept { return static_cast<bool>(p_); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr const Ptr<T>& operator*() const noexcept { return p_; }
  constexpr const Ptr<T>* operator->() const noexcept { return &p_; }
  const Ptr<T>& value() const {
    if (!p_) throw std::bad_optional_access();
    return p_;
  }
  Ptr<T> value_or(Ptr<T> other) const noexcept { return p_ ? p_ : other; }
  void reset() noexcept { p_ = Ptr<T>(); }
  template <class U> OptPtr& operator=(const Ptr<U>& p) noexcept {
    p_ = Ptr<T>(p);
    return *this;
  }
  operator std::optional<Ptr<T>>() const {  // NOLINT: as std::optional
    return p_ ? std::optional<Ptr<T>>(p_) : std::nullopt;
  }

  bool operator==(std::nullopt_t) const noexcept { return !p_; }
  template <class U> bool operator==(const OptPtr<U>& o) const noexcept {
    return has_value() == o.has_value() && (!p_ || p_ == *o);
  }

 private:
  Ptr<T> p_;
};

namespace detail {
// Whether a value may simply be dropped with its arena: nothing of it lives
// outside the arena (no heap text, no sequence, no reference count). Tokens
// and records are judged by their fields; see `destroyedWithArena`.
template <class F> struct DropsFreely : std::bool_constant<std::is_trivially_destructible_v<F>> {};
template <class F> struct DropsFreely<std::optional<F>> : DropsFreely<F> {};
template <class A, class B>
struct DropsFreely<std::pair<A, B>> : std::bool_constant<DropsFreely<A>::value && DropsFreely<B>::value> {};
template <class... A>
struct DropsFreely<std::tuple<A...>>
    : std::bool_constant<(DropsFreely<std::remove_cvref_t<A>>::value && ...)> {};
// Optionals that declare themselves (OptPtr, the tree's optional tokens).
template <class F>
  requires requires { typename F::orvalin_optional; }
struct DropsFreely<F> : DropsFreely<typename F::value_type> {};
template <class F>
  requires std::is_base_of_v<Node, F>
struct DropsFreely<F>
    : std::bool_constant<!F::kOwnsMore &&
                         DropsFreely<decltype(orvalinFields(std::declval<const F&>()))>::value> {
};
}  // namespace detail

/// True when a record of type T must have its destructor run when its arena
/// goes: a field or a member beside the fields (declared by `kOwnsMore`)
/// holds memory of its own.
template <class T> constexpr bool destroyedWithArena() {
  if constexpr (std::is_base_of_v<Node, T>) return !detail::DropsFreely<T>::value;
  else return !std::is_trivially_destructible_v<T>;
}

/// A bump allocator for records and texts. Records are destroyed (their
/// destructors run) and the memory released together, in `~Arena`.
class Arena {
 public:
  /// `expected`: about how many bytes the arena will hold (0: unknown).
  explicit Arena(size_t expected = 0);
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(size_t bytes, size_t align) {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + (align - 1)) & ~(uintptr_t{align} - 1);
    if (next_ == nullptr || at + bytes > reinterpret_cast<uintptr_t>(end_)) return grow(bytes, align);
    next_ = reinterpret_cast<char*>(at + bytes);
    return reinterpret_cast<void*>(at);
  }

  template <class T, class... A> const T* create(A&&... args) {
    void* mem = allocate(sizeof(T), alignof(T));
    T* p = ::new (mem) T(std::forward<A>(args)...);
    if constexpr (destroyedWithArena<T>()) {
      if constexpr (std::is_base_of_v<Node, T>) {
        if (nodes_ == nullptr || nodes_->count == nodes_->capacity) addNodeChunk();
        nodes_->items()[nodes_->count++] = p;
      } else {
        others_.push_back({p, [](void* q) { static_cast<T*>(q)->~T(); }});
      }
    }
    return p;
  }

  /// A copy of `text` that lives as long as the arena.
  std::string_view copy(std::string_view text);

  /// A handle to the same object as `p`, kept alive as long as the arena: one
  /// per object however often it is kept, so that later passes can note a
  /// shared value on a record in the size of a pointer.
  template <class T> const std::shared_ptr<const T>* keepShared(const std::shared_ptr<const T>& p) {
    // A few objects are kept over and over (the units of one table): a
    // small cache by address answers most calls without the map.
    Recent& recent = recent_[(reinterpret_cast<uintptr_t>(p.get()) >> 4) % kRecent];
    if (recent.object == p.get() && p.get() != nullptr)
      return static_cast<const std::shared_ptr<const T>*>(recent.slot);
    const void*& slot = kept_[p.get()];
    if (slot == nullptr) slot = create<std::shared_ptr<const T>>(p);
    recent = Recent{p.get(), slot};
    return static_cast<const std::shared_ptr<const T>*>(slot);
  }

  /// Bytes taken from the heap so far (whole blocks).
  size_t reserved() const { return reserved_; }
  /// Bytes handed out so far (reserved less the unused tails of the blocks).
  size_t used() const { return reserved_ - static_cast<size_t>(end_ - next_) - wasted_; }

 private:
  void* grow(size_t bytes, size_t align);
  void addNodeChunk();
  // The records to destroy, in chunks that live in the arena itself: the
  // list then costs one pointer a record and never moves.
  struct NodeChunk {
    NodeChunk* previous;
    uint32_t count;
    uint32_t capacity;
    Node** items() { return reinterpret_cast<Node**>(this + 1); }  // `capacity` entries follow
  };
  struct Other {
    void* p;
    void (*destroy)(void*);
  };
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t nextBlock_;
  size_t reserved_ = 0;
  size_t wasted_ = 0;  // tails of earlier blocks
  struct Block {
    void* p;
    bool mapped;  // a largest block of its own mapping, else from operator new
  };
  std::vector<Block> blocks_;
  NodeChunk* nodes_ = nullptr;
  std::vector<Other> others_;
  std::unordered_map<const void*, const void*> kept_;  // object -> its handle in the arena
  struct Recent {
    const void* object = nullptr;
    const void* slot = nullptr;
  };
  static constexpr size_t kRecent = 8;
  Recent recent_[kRecent];
};

/// Makes `arena` the home of what `make<T>` builds on this thread until the
/// scope ends. `source` is a text the arena's owner keeps alive as long as
/// the arena: tokens over it keep views instead of copies.
class ArenaScope {
 public:
  explicit ArenaScope(Arena& arena, std::string_view source = {});
  ~ArenaScope();
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

  /// The innermost scope of this thread, or null.
  static const ArenaScope* current();
  Arena& arena() const { return arena_; }
  /// The kept source (empty when none).
  std::string_view source() const { return source_; }
  /// True when `text` lies inside the kept source.
  bool keeps(std::string_view text) const {
    return !source_.empty() && text.data() >= source_.data() &&
           text.data() + text.size() <= source_.data() + source_.size();
  }

 private:
  Arena& arena_;
  std::string_view source_;
  const ArenaScope* outer_;
};

namespace detail {
/// The process-wide arena used outside every scope, and its lock (taken
/// again by a constructor that keeps a text while its record is made).
Arena& fallbackArena();
std::recursive_mutex& fallbackMutex();
}  // namespace detail

/// Makes an immutable record in the current arena.
template <class T, class... A> Ptr<T> make(A&&... args) {
  if (const ArenaScope* s = ArenaScope::current())
    return Ptr<T>(s->arena().create<T>(std::forward<A>(args)...));
  std::lock_guard<std::recursive_mutex> lock(detail::fallbackMutex());
  return Ptr<T>(detail::fallbackArena().create<T>(std::forward<A>(args)...));
}

/// A copy of `text` in the current arena (see `make`).
std::string_view keepText(std::string_view text);
/// `text` itself when it lies in the source the current scope keeps, else a
/// copy in the current arena.
std::string_view keepView(std::string_view text);
/// Arena::keepShared in the current arena (see `make`).
template <class T> const std::shared_ptr<const T>* keepShared(const std::shared_ptr<const T>& p) {
  if (const ArenaScope* s = ArenaScope::current()) return s->arena().keepShared(p);
  std::lock_guard<std::recursive_mutex> lock(detail::fallbackMutex());
  return detail::fallbackArena().keepShared(p);
}
/// Room for trivially destructible data in the current arena (see `make`).
void* keepBytes(size_t bytes, size_t align);

/// An immutable sequence in the current arena (see `make`), in 16 bytes and
/// no allocation of its own: reads like a const std::vector<T> (iteration,
/// size, empty, [], at, front, back, data) and copies out to one with
/// `vector()`. Its elements are never destroyed: they must own nothing
/// outside the arena (tokens, handles, pairs and triples of those).
template <class T> class Seq {
 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;
  using pointer = const T*;
  using const_pointer = const T*;
  using iterator = const T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<const T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;
  using orvalin_sequence = void;  // printed, compared and hashed as a list

  constexpr Seq() noexcept = default;
  explicit Seq(std::vector<T>&& v) { fill(std::make_move_iterator(v.begin()), v.size()); }
  explicit Seq(const std::vector<T>& v) { fill(v.begin(), v.size()); }
  Seq(std::initializer_list<T> v) { fill(v.begin(), v.size()); }

  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  const T* cbegin() const noexcept { return begin(); }
  const T* cend() const noexcept { return end(); }
  reverse_iterator rbegin() const noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() const noexcept { return reverse_iterator(begin()); }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const T* data() const noexcept { return data_; }
  const T& operator[](size_t i) const noexcept { return data_[i]; }
  const T& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("Seq::at");
    return data_[i];
  }
  const T& front() const noexcept { return data_[0]; }
  const T& back() const noexcept { return data_[size_ - 1]; }
  std::vector<T> vector() const { return std::vector<T>(begin(), end()); }
  explicit operator std::vector<T>() const { return vector(); }

  bool operator==(const Seq& o) const {
    if (size_ != o.size_) return false;
    for (size_t i = 0; i < size_; ++i)
      if (!(data_[i] == o.data_[i])) return false;
    return true;
  }

 private:
  template <class It> void fill(It from, size_t n);
  const T* data_ = nullptr;
  size_t size_ = 0;
};

template <class T> template <class It> void Seq<T>::fill(It from, size_t n) {
  static_assert(detail::DropsFreely<T>::value, "a Seq never destroys its elements");
  if (n == 0) return;
  T* at = static_cast<T*>(keepBytes(sizeof(T) * n, alignof(T)));
  std::uninitialized_copy_n(from, n, at);
  data_ = at;
  size_ = n;
}

/// One parse's source text and arena, owned together: the object the handle
/// of a parse result shares (see CompileResult's TopLevelPtr).
struct TreeHome {
  TreeHome(std::shared_ptr<const void> source, size_t sourceBytes)
      : source(std::move(source)), arena(sourceBytes * 12 + 512) {}
  std::shared_ptr<const void> source;  ///< kept alive as long as the tree
  Arena arena;
};

}  // namespace orvalin::ast
