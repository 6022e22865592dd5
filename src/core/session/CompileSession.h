#pragma once
// The compile session: the state that every compile of the process shares,
// gathered in one object, and the lock under which every compile runs.
//
// Shared state: the published resource provider, the mission registry, the
// newest knowledge base and its managers, and the validator's record of the
// inserted missions in progress. Compiles read and change it (the grammar's
// and the validator's records, the newest tables), so no two compiles may
// overlap: whoever compiles takes `lock()` first. The lock is re-entrant, so
// an inserted mission compiled from inside a running check takes it again
// on the same thread.
//
// The values are published under the session's own small mutex, so reading
// them never waits for a running compile.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvalin::info {
class BaseInfo;
class KelvaneDefs;
class ComponentMan;
}  // namespace orvalin::info

namespace orvalin::core {

class BaseResources;
class Missions;

/// Something a module keeps in the session for the length of a compile; the
/// session only holds it and empties it when a front-end compile starts.
class SessionRecord {
 public:
  virtual ~SessionRecord() = default;
  virtual void clear() = 0;
};

/// The compile lock held by one scope (movable, released at its end).
class CompileLock {
 public:
  CompileLock(CompileLock&& other) noexcept;
  CompileLock& operator=(CompileLock&& other) noexcept;
  ~CompileLock();
  CompileLock(const CompileLock&) = delete;
  CompileLock& operator=(const CompileLock&) = delete;
  /// Lets go before the scope ends.
  void unlock();
  bool ownsLock() const { return owns_; }

 private:
  friend class CompileSession;
  CompileLock();
  bool owns_ = false;
};

class CompileSession {
 public:
  /// The session of the process.
  static CompileSession& instance();

  /// Takes the process-wide compile lock. Every compile holds it for its
  /// whole length (the command line, the language server's reader thread and
  /// workers, completion, inserted missions); re-entrant on one thread.
  ///
  /// A thread that takes it itself and then compiles must have a stack of
  /// cutil::kCompileStackBytes (a cutil::StackThread): the compile runs in
  /// place then. A compile started without the lock moves to such a thread
  /// by itself.
  static CompileLock lock();
  /// Whether the calling thread holds the compile lock.
  static bool heldByThisThread();

  // ---- resource provider -------------------------------------------------

  /// Publishes the provider that the next facades are built over.
  void setBaseResources(std::shared_ptr<const BaseResources> provider);
  /// The provider last published, or null.
  std::shared_ptr<const BaseResources> baseResources() const;
  /// Whether a provider (even a null one) was ever published.
  bool baseResourcesWasSet() const;

  // ---- mission registry ----------------------------------------------------

  /// Installs a registry; unless `allowReplace`, none may exist yet
  /// ("requirement failed" otherwise). Registries are kept for the whole
  /// process, so a reference from `missions()` never dangles.
  void setMissions(std::unique_ptr<const Missions> missions, bool allowReplace);
  /// The registry, or null when none was ever installed.
  const Missions* missions() const;

  // ---- newest knowledge base and managers ---------------------------------

  void setNewestBaseInfo(std::shared_ptr<info::BaseInfo> kb);
  std::shared_ptr<info::BaseInfo> newestBaseInfo() const;
  void setNewestKelvaneDefs(std::shared_ptr<info::KelvaneDefs> defs);
  std::shared_ptr<info::KelvaneDefs> newestKelvaneDefs() const;
  void setNewestComponentMan(std::shared_ptr<info::ComponentMan> man);
  std::shared_ptr<info::ComponentMan> newestComponentMan() const;
  /// The newest unit table's lookup, held opaquely: its type belongs to the
  /// units module, which alone sets and reads it.
  void setNewestUnitResolver(std::shared_ptr<const void> resolver);
  std::shared_ptr<const void> newestUnitResolver() const;

  // ---- record of inserted missions -----------------------------------------

  /// The validator's record, made on first use as a `T` (a SessionRecord).
  /// Only read or changed under the compile lock.
  template <class T> T& insertionRecord() {
    std::lock_guard guard(mutex_);
    if (!insertions_) insertions_ = std::make_unique<T>();
    return dynamic_cast<T&>(*insertions_);
  }
  /// Empties the record (a front-end compile starts).
  void clearInsertionRecord();

  CompileSession(const CompileSession&) = delete;
  CompileSession& operator=(const CompileSession&) = delete;

 private:
  CompileSession();
  ~CompileSession();

  mutable std::mutex mutex_;
  std::shared_ptr<const BaseResources> baseResources_;
  bool baseResourcesWasSet_ = false;
  std::vector<std::unique_ptr<const Missions>> allMissions_;
  const Missions* missions_ = nullptr;
  std::shared_ptr<info::BaseInfo> newestBaseInfo_;
  std::shared_ptr<info::KelvaneDefs> newestKelvaneDefs_;
  std::shared_ptr<info::ComponentMan> newestComponentMan_;
  std::shared_ptr<const void> newestUnitResolver_;
  std::unique_ptr<SessionRecord> insertions_;
};

}  // namespace orvalin::core
