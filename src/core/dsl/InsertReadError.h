#pragma once
// A mission that an insert names exists but cannot be read (bytes that are
// not UTF-8, a pipe or device, a read failure). The file's own error, with
// where the insert sits in the source under check: every insert on the way
// out of nested compiles puts its own place, so the outermost compile sees
// the insert of its own text. Whoever reports only the file's error (the
// command line) catches the FileError; the language server shows it at the
// insert.
#include <cstdint>
#include <string>
#include <utility>

#include "core/cutil/Files.h"

namespace orvalin::dsl {

class InsertReadError : public cutil::FileError {
 public:
  InsertReadError(const cutil::FileError& cause, int32_t index, std::string lexeme)
      : FileError(cause.kind(), cause.what()), index_(index), lexeme_(std::move(lexeme)) {}

  /// The UTF-16 index of the insert's file name in the source under check.
  int32_t index() const { return index_; }
  /// The file name as written there.
  const std::string& lexeme() const { return lexeme_; }

 private:
  int32_t index_;
  std::string lexeme_;
};

}  // namespace orvalin::dsl
