/*
 * Holds the process-wide current missions directory and turns mission references into paths and
 * source text below it. createInstance must run before instance(), which throws when there is no
 * registry yet. Both take the same mutex, so a reader sees either the old registry or the complete
 * new one.
 */
#include "core/Missions.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"

namespace orvalin::core {

namespace {

struct Registry {
  std::mutex mutex;
  const Missions* current = nullptr;
  bool allowReplace = false;
  // Every registry ever made stays alive, so a reference handed out by
  // instance() never dangles, even after a replacement.
  std::vector<std::unique_ptr<const Missions>> all;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

Missions::Missions(std::string missionsDir) : missionsDir_(std::move(missionsDir)) {
  OV_DEBUG("Missions: missionsDir=`{}`", missionsDir_);
}

void Missions::createInstance(std::string missionsDir, bool allowReplace) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Checked before anything changes, so a refused call leaves the current registry in use.
  if (!allowReplace && r.current) throw std::invalid_argument("requirement failed");
  r.allowReplace = allowReplace;
  r.all.push_back(std::make_unique<const Missions>(std::move(missionsDir)));
  r.current = r.all.back().get();
}

const Missions& Missions::instance() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.current) throw std::invalid_argument("requirement failed");
  return *r.current;
}

std::string Missions::resolveMissionPath(std::string_view reference) const {
  return missionsDir_ + "/" + cutil::addExtension(reference, kExtension);
}

std::optional<std::string> Missions::resolveMissionSource(std::string_view reference) const {
  // The path is built without looking at the disk; whether there is a source is decided by the
  // load, whose empty result passes to the caller.
  std::string path = resolveMissionPath(reference);
  OV_DEBUG("resolveMissionSource: path=`{}`", path);
  return cutil::loadSource(path);
}

}  // namespace orvalin::core
