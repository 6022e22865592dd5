/*
 * Carries out the two editor commands on one process-wide object. A reload waits for the editor to
 * grant a progress, then loads under the compile lock and reports the outcome; the XML switch is a
 * flag flipped in place.
 */
#include "lsp/server/OVServerCommands.h"

#include <exception>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "lsp/server/CompileLock.h"
#include "lsp/server/OVClient.h"

namespace orvalin::lsp {

const std::vector<Command>& OVServerCommands::commands() {
  static const std::vector<Command> all{kReloadBaseInfo, kGenerateXml};
  return all;
}

OVServerCommands& OVServerCommands::instance() {
  static OVServerCommands commands;
  return commands;
}

// The pool is not owned: clear it with a null pointer before it is destroyed. A null pool turns
// reload requests into no-ops.
void OVServerCommands::configure(std::shared_ptr<CompileService> compiler, Executor* pool) {
  compiler_ = std::move(compiler);
  pool_ = pool;
}

void OVServerCommands::doReloadBaseInfo() {
  if (!pool_) return;
  // The callback holds its own reference, so a later configure cannot take the service away from
  // it.
  auto compiler = compiler_;
  OVClient::instance().createProgress("Reloading base info...", *pool_, [compiler](ProgressOutcome outcome) {
    if (!outcome.progress) return;
    const LClientProgress& progress = *outcome.progress;
    OVClient& client = OVClient::instance();
    OV_DEBUG("progress created: token={}", progress.token);
    client.showInfo("Orvalin: reloading base info...");
    progress.beginProgress();
    std::string failure;
    try {
      // The lock ends with the try block, so the outcome is reported without holding up compiles.
      auto lock = lockCompiles();
      if (!compiler) throw std::runtime_error("no compile service");
      compiler->reloadBaseInfo();
    } catch (const std::exception& e) {
      failure = cutil::toValidUtf8(e.what());
      // An empty string means success below, so a failure without text needs one.
      if (failure.empty()) failure = "unknown failure";
    } catch (...) {
      failure = "unknown failure";
    }
    if (failure.empty()) {
      client.showInfo("Orvalin: base info reloaded");
    } else {
      OV_ERROR("base info reload failed: {}", failure);
      client.showError("Orvalin: base info reload failed: " + failure);
    }
    progress.endProgress();
  });
}

void OVServerCommands::doGenerateXmlFile() {
  // Makes read, flip and store one step: two toggles at once cannot both read the same state, and
  // their messages follow the order of the flips.
  std::lock_guard lock(mutex_);
  bool now = !doXml_.load();
  doXml_.store(now);
  OVClient::instance().showInfo(std::string("XML generation now ") + (now ? "enabled" : "disabled"));
  OV_DEBUG("doGenerateXmlFile: doXml={}", now);
}

}  // namespace orvalin::lsp
