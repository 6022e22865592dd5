#pragma once
// Threads with a stack of a chosen size. The parsers recurse once per nesting
// level of their input up to a fixed bound; a thread's default stack (8 MB
// on the main thread, often far less on pool workers, and every frame grows
// under the sanitizers) is no promise that the bound is reached before the
// stack ends. Compiles therefore run on threads made here.
#include <cstddef>
#include <functional>

namespace orvalin::cutil {

/// Stack size under which a compile may reach every nesting bound of the
/// grammar, with room for the sanitizers' larger frames.
inline constexpr size_t kCompileStackBytes = size_t{256} << 20;

/// The usable stack size of the calling thread (0 when it cannot be told).
size_t currentStackBytes();

/// Runs `fn` on a new thread with a stack of `stackBytes` and waits for it;
/// an exception thrown by `fn` is thrown again here. Without the resources
/// for such a thread, `fn` runs on the calling thread.
void runWithStack(size_t stackBytes, const std::function<void()>& fn);

/// A joinable thread with a stack of `stackBytes`, for workers that compile
/// (the language server's pool). Joined by its destructor.
class StackThread {
 public:
  StackThread(size_t stackBytes, std::function<void()> fn);
  ~StackThread();
  StackThread(const StackThread&) = delete;
  StackThread& operator=(const StackThread&) = delete;
  /// Waits for the thread; throws again what `fn` threw.
  void join();

  struct State;  ///< internal

 private:
  State* state_;
};

}  // namespace orvalin::cutil
