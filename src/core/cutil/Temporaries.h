#pragma once
// The temporary files of outputs not yet in place, and the ends of the
// process that remove them: a cleanup signal, or a reader of standard output
// that went away.
#include <cstddef>
#include <string>

namespace orvalin::cutil {

/// The slot of no registered name.
inline constexpr size_t kNoTemporarySlot = ~size_t{0};

/// Registers the name of a temporary file before it is created, so that a
/// signal from then on removes it; the slot to let it go by.
size_t registerTemporary(const std::string& name);
/// Lets the name of `slot` go (the file is in place or removed) and sets
/// `slot` to kNoTemporarySlot; nothing for kNoTemporarySlot.
void unregisterTemporary(size_t& slot);

/// From now on, SIGINT, SIGTERM and SIGHUP remove every temporary file of an
/// output not yet in place, then end the process by the same signal. A
/// signal ignored when the process started stays ignored (nohup, a
/// background job). Called once, by the process entry, before any thread.
void removeTemporariesOnSignals();
/// Removes every temporary file of an output not yet in place and ends the
/// process by `sig` at its default action, from ordinary code (standard
/// output whose reader went away, SIGPIPE).
[[noreturn]] void endBySignalLeavingNoTemporary(int sig);
/// The reader of standard output has gone, by its own choice (`orvalin info
/// ... | head -1`): no failure to report, and nothing left worth doing. The
/// process ends at once by SIGPIPE, as a pipe's writer does by default,
/// whatever it inherited; the outputs not yet in place keep their old content.
[[noreturn]] void endByBrokenPipe();

}  // namespace orvalin::cutil
