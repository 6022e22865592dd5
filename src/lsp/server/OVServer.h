#pragma once
// The served object: the life-cycle messages, the declared capabilities and
// the two services. initialize and shutdown answer from pool tasks; exit
// ends the process at once with the status shutdown left (1 without one).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lsp/Endpoint.h"
#include "lsp/server/OVClient.h"
#include "lsp/server/OVTextDocumentService.h"
#include "lsp/server/OVWorkspaceService.h"
#include "lsp/server/Services.h"

namespace orvalin::lsp {

class OVServer {
 public:
  /// `endProcess` ends the process with a status; by default _exit.
  OVServer(Executor& pool, std::shared_ptr<CompileService> compiler,
           std::shared_ptr<DocumentService> documents, std::function<void(int)> endProcess = {});

  /// Registers every method the server answers.
  void registerWith(Endpoint& endpoint);
  /// Hands the editor's proxy to OVClient.
  void connect(std::shared_ptr<ClientProxy> client);

  void initialize(const Json& params, const ResponderPtr& reply);
  void initialized(const Json& params);
  void shutdown(const ResponderPtr& reply);
  void exit();
  void cancelProgress(const Json& params);

  std::optional<std::string> rootUri() const;

  /// The InitializeResult.
  static Json initializeResult();
  /// The file URI of `path` ("file:" and the absolute path, "/" added for a
  /// directory, characters a URI path may not hold percent-encoded).
  static std::string fileUri(const std::string& absolutePath, bool isDirectory);

 private:
  Executor& pool_;
  std::shared_ptr<CompileService> compiler_;
  OVTextDocumentService textDocumentService_;
  OVWorkspaceService workspaceService_;
  std::function<void(int)> endProcess_;
  std::atomic<int> errorCode_{1};
  mutable std::mutex rootMutex_;
  std::optional<std::string> rootUriOpt_;
};

}  // namespace orvalin::lsp
