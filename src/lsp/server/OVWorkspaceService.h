#pragma once
// The workspace requests and notifications: executeCommand runs one of the
// two commands on the pool; the rest are logged, two of them failing.
#include "lsp/Endpoint.h"

namespace orvalin::lsp {

class OVWorkspaceService {
 public:
  explicit OVWorkspaceService(Executor& pool) : pool_(pool) {}
  void registerWith(Endpoint& endpoint);

  void executeCommand(const Json& params, const ResponderPtr& reply);
  void didChangeConfiguration(const Json& params);
  void didChangeWatchedFiles(const Json& params);
  void didChangeWorkspaceFolders(const Json& params);
  void symbol(const Json& params, const ResponderPtr& reply);

 private:
  Executor& pool_;
};

}  // namespace orvalin::lsp
