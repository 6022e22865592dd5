/*
 * Keeps one process-wide source of unit bases in the compile session, stored as a function, so
 * publishing a table does not load it; the bases are worked out or fetched when a reader asks.
 */
#include "core/info/skarvo/units/NewestUnits.h"

#include "core/session/CompileSession.h"

namespace orvalin::units {

namespace {

// The session holds the source opaquely; only this module sets it, always
// as a UnitBasesSource.
std::shared_ptr<const UnitBasesSource> newestSource() {
  return std::static_pointer_cast<const UnitBasesSource>(
      core::CompileSession::instance().newestUnitResolver());
}

}  // namespace

void setNewestUnitBases(UnitBasesSource source) {
  core::CompileSession::instance().setNewestUnitResolver(
      std::make_shared<const UnitBasesSource>(std::move(source)));
}

void setNewestUnitResolver(UnitResolver resolver) {
  // The bases are built here, once, and every later call returns that same object.
  setNewestUnitBases([bases = UnitBases::ofResolver(std::move(resolver))] { return bases; });
}

std::shared_ptr<const UnitBases> newestUnitBases() {
  const auto source = newestSource();
  // Covers both no source and an empty function, whose call would throw. The local pointer keeps
  // the function alive if another is published meanwhile.
  if (!source || !*source) return nullptr;
  return (*source)();
}

void clearNewestUnitResolver() { core::CompileSession::instance().setNewestUnitResolver(nullptr); }

}  // namespace orvalin::units
