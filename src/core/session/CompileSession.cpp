/*
 * Keeps the state shared by the compiles of the process and implements the lock that serialises
 * them. Two locks are at work: the compile lock is held for a whole compile and counts nested
 * acquisitions, while the session's own mutex is held just for one read or write of a field.
 * Getters copy a shared_ptr out under that mutex, so a caller's object stays alive after a newer
 * one is published.
 */
#include "core/session/CompileSession.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/session/BaseResources.h"
#include "core/session/Missions.h"

namespace orvalin::core {

namespace {

// The compile lock: re-entrant on the thread that holds it. Only the owner
// changes `depth`; another thread reads `owner` and can see its own id there
// only if it stored it itself.
struct CompileMutex {
  std::mutex mutex;
  std::atomic<std::thread::id> owner{};
  int depth = 0;
};

CompileMutex& compileMutex() {
  static CompileMutex m;
  return m;
}

}  // namespace

// Only the first acquisition on a thread locks the mutex; a nested one just raises `depth`. With
// an inserted mission, depth goes 0, 1, 2, then back to 1 when the inner lock ends, and the mutex
// is released when it reaches 0.
CompileLock::CompileLock() : owns_(true) {
  CompileMutex& m = compileMutex();
  const std::thread::id self = std::this_thread::get_id();
  if (m.owner.load(std::memory_order_relaxed) != self) {
    m.mutex.lock();
    m.owner.store(self, std::memory_order_relaxed);
  }
  ++m.depth;
}

// The source gives up ownership, so its destructor leaves `depth` alone and the acquisition is
// counted down once.
CompileLock::CompileLock(CompileLock&& other) noexcept : owns_(std::exchange(other.owns_, false)) {}

CompileLock& CompileLock::operator=(CompileLock&& other) noexcept {
  if (this != &other) {
    unlock();
    owns_ = std::exchange(other.owns_, false);
  }
  return *this;
}

CompileLock::~CompileLock() { unlock(); }

// Must run on the thread that took the lock, because `depth` is not atomic and a std::mutex may be
// unlocked only by its holder. Calling it again does nothing, so an early unlock and the
// destructor can both run.
void CompileLock::unlock() {
  if (!owns_) return;
  owns_ = false;
  CompileMutex& m = compileMutex();
  if (--m.depth > 0) return;
  // Cleared while the mutex is still held; done after unlocking, it could overwrite the id stored
  // by the next holder.
  m.owner.store(std::thread::id(), std::memory_order_relaxed);
  m.mutex.unlock();
}

bool CompileSession::heldByThisThread() {
  return compileMutex().owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

CompileSession::CompileSession() = default;
CompileSession::~CompileSession() = default;

CompileSession& CompileSession::instance() {
  // Never destroyed: threads that outlive main (a language-server worker
  // finishing a task) may still reach it during exit.
  static CompileSession* session = new CompileSession();
  return *session;
}

CompileLock CompileSession::lock() { return CompileLock(); }

void CompileSession::setBaseResources(std::shared_ptr<const BaseResources> provider) {
  std::lock_guard guard(mutex_);
  baseResources_ = std::move(provider);
  baseResourcesWasSet_ = true;
}

std::shared_ptr<const BaseResources> CompileSession::baseResources() const {
  std::lock_guard guard(mutex_);
  return baseResources_;
}

bool CompileSession::baseResourcesWasSet() const {
  std::lock_guard guard(mutex_);
  return baseResourcesWasSet_;
}

void CompileSession::setMissions(std::unique_ptr<const Missions> missions, bool allowReplace) {
  std::lock_guard guard(mutex_);
  // Checked under the same guard as the installation, so of two concurrent calls without
  // `allowReplace` only one can succeed.
  if (!allowReplace && missions_) throw std::invalid_argument("requirement failed");
  allMissions_.push_back(std::move(missions));
  // Points at the registry itself, not at the vector's element, so it stays valid when the vector
  // grows.
  missions_ = allMissions_.back().get();
}

const Missions* CompileSession::missions() const {
  std::lock_guard guard(mutex_);
  return missions_;
}

void CompileSession::setNewestBaseInfo(std::shared_ptr<info::BaseInfo> kb) {
  std::lock_guard guard(mutex_);
  newestBaseInfo_ = std::move(kb);
}

std::shared_ptr<info::BaseInfo> CompileSession::newestBaseInfo() const {
  std::lock_guard guard(mutex_);
  return newestBaseInfo_;
}

void CompileSession::setNewestKelvaneDefs(std::shared_ptr<info::KelvaneDefs> defs) {
  std::lock_guard guard(mutex_);
  newestKelvaneDefs_ = std::move(defs);
}

std::shared_ptr<info::KelvaneDefs> CompileSession::newestKelvaneDefs() const {
  std::lock_guard guard(mutex_);
  return newestKelvaneDefs_;
}

void CompileSession::setNewestComponentMan(std::shared_ptr<info::ComponentMan> man) {
  std::lock_guard guard(mutex_);
  newestComponentMan_ = std::move(man);
}

std::shared_ptr<info::ComponentMan> CompileSession::newestComponentMan() const {
  std::lock_guard guard(mutex_);
  return newestComponentMan_;
}

void CompileSession::setNewestUnitResolver(std::shared_ptr<const void> resolver) {
  std::lock_guard guard(mutex_);
  newestUnitResolver_ = std::move(resolver);
}

std::shared_ptr<const void> CompileSession::newestUnitResolver() const {
  std::lock_guard guard(mutex_);
  return newestUnitResolver_;
}

// Empties the record but keeps the object, so references from insertionRecord() remain valid. The
// record's clear() runs under `mutex_`, which is not recursive, so it must not call back into the
// session.
void CompileSession::clearInsertionRecord() {
  std::lock_guard guard(mutex_);
  if (insertions_) insertions_->clear();
}

}  // namespace orvalin::core
