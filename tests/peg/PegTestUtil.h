#pragma once
// Small helpers shared by the engine's tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/peg/Peg.h"

namespace orvalin::peg::testing {

/// One row of a table: a grammar, an input, and where the parse must end.
struct Case {
  const char* what;
  P<Unit> grammar;
  std::string input;
  bool ok;
  int32_t index;  // success: end offset; failure: failure offset
};

inline void expectOutcome(const Case& k) {
  SCOPED_TRACE(k.what);
  auto r = parse(k.input, k.grammar);
  EXPECT_EQ(r.ok(), k.ok);
  EXPECT_EQ(r.index(), k.index);
}

/// Terminal labels of the traced failure, most recent first.
inline std::vector<std::string> terminalsOf(const P<Unit>& g, std::string_view input) {
  auto r = parse(input, g);
  if (r.ok()) return {"<parse succeeded>"};
  return r.failure().trace().terminals;
}

/// Two parses of one text that must agree: a quiet-run shortcut and the
/// composed rules it stands in for.
template <class T> void expectSameOutcome(const Result<T>& fast, const Result<T>& slow) {
  ASSERT_EQ(fast.ok(), slow.ok());
  EXPECT_EQ(fast.index(), slow.index());
  if (fast.ok()) {
    EXPECT_EQ(fast.value(), slow.value());
  } else {
    EXPECT_EQ(fast.failure().depthExceeded(), slow.failure().depthExceeded());
  }
}

}  // namespace orvalin::peg::testing
