#pragma once
// The newest unit table of the process: the one whose bases unit comparisons
// read when nobody hands them a table. Each new unit manager publishes its own
// (UnitMan::create); the check fetches it once per run and after each
// inserted mission's compile, which publishes a table of its own.
#include <functional>
#include <memory>

#include "core/parsing/ast/Units.h"

namespace orvalin::units {

/// A published unit table's bases, asked when a comparison needs them (the
/// table loads on first use).
using UnitBasesSource = std::function<std::shared_ptr<const UnitBases>()>;

/// Publishes the bases of the unit manager created most recently; the
/// knowledge base calls this whenever it creates one. Thread-safe.
void setNewestUnitBases(UnitBasesSource source);
/// Publishes a bare lookup as the newest table (tests).
void setNewestUnitResolver(UnitResolver resolver);
/// Removes the published table (tests).
void clearNewestUnitResolver();
/// The newest published table's bases; null when none was published.
std::shared_ptr<const UnitBases> newestUnitBases();

}  // namespace orvalin::units
