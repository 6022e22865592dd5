#pragma once
// The two workspace commands: reload the vehicle definitions, and switch the
// writing of generated mission XML on and off.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lsp/WorkerPool.h"
#include "lsp/server/Services.h"

namespace orvalin::lsp {

struct Command {
  std::string id;
  bool operator==(const Command&) const = default;
};

class OVServerCommands {
 public:
  static inline const Command kReloadBaseInfo{"orvalin.reloadBaseInfo"};
  static inline const Command kGenerateXml{"orvalin.generateXml"};
  /// In the order the server declares them.
  static const std::vector<Command>& commands();

  static OVServerCommands& instance();

  /// Where the reload loads and on which pool its steps run; set at start-up.
  void configure(std::shared_ptr<CompileService> compiler, Executor* pool);

  /// Asks the editor for a progress and returns; once it is granted: info
  /// message, begin, reload under the compile lock, info message, end. A
  /// failed load shows an error message instead and still ends the progress.
  void doReloadBaseInfo();
  /// Inverts doXml and tells the editor the new state.
  void doGenerateXmlFile();
  bool doXml() const { return doXml_.load(); }
  void setDoXml(bool on) { doXml_.store(on); }

 private:
  std::shared_ptr<CompileService> compiler_;
  Executor* pool_ = nullptr;
  std::mutex mutex_;
  std::atomic<bool> doXml_{false};
};

}  // namespace orvalin::lsp
