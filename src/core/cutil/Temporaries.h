#pragma once
// The temporary files being written beside their targets, so that a process
// that ends before renaming or removing them can still remove them.
#include <string_view>

namespace orvalin::cutil {

/// Notes `path` as a temporary file of this process. Returns the slot to
/// forget it by, or -1 when the table is full or the path too long (the file
/// is then not removed for an early end).
int registerTemporary(std::string_view path);
/// The file of `slot` was renamed or removed; -1 is ignored.
void forgetTemporary(int slot);
/// Unlinks every temporary file still noted. Async-signal-safe.
void removeTemporaries();

}  // namespace orvalin::cutil
