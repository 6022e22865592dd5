/*
 * Creates and looks up the registry that maps mission references to files under one base
 * directory. The current registry lives in the compile session, so createInstance must succeed
 * before instance() is called. Loading goes from reference to path to trimmed text, and nothing is
 * cached here.
 */
#include "core/session/Missions.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/cutil/Logger.h"
#include "core/cutil/SourceFiles.h"
#include "core/cutil/Text.h"
#include "core/session/CompileSession.h"

namespace orvalin::core {

Missions::Missions(std::string missionsDir) : missionsDir_(std::move(missionsDir)) {
  OV_DEBUG("Missions: missionsDir=`{}`", missionsDir_);
}

void Missions::createInstance(std::string missionsDir, bool allowReplace) {
  CompileSession& session = CompileSession::instance();
  // Refuses early, before a new registry is built and logged; setMissions repeats the test under
  // its mutex.
  if (!allowReplace && session.missions()) throw std::invalid_argument("requirement failed");
  session.setMissions(std::make_unique<const Missions>(std::move(missionsDir)), allowReplace);
}

const Missions& Missions::instance() {
  const Missions* current = CompileSession::instance().missions();
  if (!current) throw std::invalid_argument("requirement failed");
  return *current;
}

std::string Missions::resolveMissionPath(std::string_view reference) const {
  // With the directory "m", both "a/b" and "a/b.orvalin" give "m/a/b.orvalin".
  return missionsDir_ + "/" + cutil::addExtension(reference, kExtension);
}

std::optional<std::string> Missions::resolveMissionSource(std::string_view reference) const {
  auto loaded = resolveMissionText(reference);
  if (!loaded) return std::nullopt;
  return std::move(loaded->text);
}

std::optional<cutil::TrimmedSource> Missions::resolveMissionText(std::string_view reference) const {
  std::string path = resolveMissionPath(reference);
  OV_DEBUG("resolveMissionSource: path=`{}`", path);
  return cutil::loadTrimmedSource(path);
}

}  // namespace orvalin::core
