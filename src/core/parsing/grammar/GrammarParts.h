#pragma once
// What the files that build the mission grammar's rule groups share
// (parser/Grammar*.cpp; the Grammar constructor calls them in order).
#include "core/parsing/grammar/Parser.h"

namespace orvalin::parser::parts {

/// The rule `r` with its value seen as the base record `Base`.
template <class Base, class T> P<Ptr<Base>> widen(const Rule<Ptr<T>>& r) {
  return peg::map(r, [](Ptr<T>&& p) -> Ptr<Base> { return p; });
}

}  // namespace orvalin::parser::parts
