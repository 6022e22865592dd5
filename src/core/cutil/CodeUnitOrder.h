#pragma once
// Candidate lists sort ascending by UTF-16 code units, which differs from the
// byte order of UTF-8 where characters outside the BMP meet U+E000..U+FFFF.
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::cutil {

/// `a` before `b` in UTF-16 code-unit order. A byte that starts no valid
/// UTF-8 sequence counts as one unit of its own value.
bool codeUnitLess(std::string_view a, std::string_view b);

/// Sorts in place by codeUnitLess; equal texts keep their order.
void sortByCodeUnits(std::vector<std::string>& texts);

}  // namespace orvalin::cutil
