#pragma once
// The statement, behavior and insert tables, in the case type of
// GrammarTestUtil.h; their "stmt", "list", "testCode" and "orvalin" entries
// and the parameterized test are defined once, in StatementCasesTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "GrammarTestUtil.h"

namespace orvalin::stmttest {

using grammartest::Case;
using grammartest::Commit;
using grammartest::fails;
using grammartest::kCommitted;
using grammartest::kUncommitted;
using grammartest::ok;

/// Runs a case's text with its entry rule.
grammartest::Outcome runCase(const Case& c);

class StatementCase : public ::testing::TestWithParam<Case> {};

}  // namespace orvalin::stmttest
