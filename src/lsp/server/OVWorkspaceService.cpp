/*
 * Routes the workspace methods to member functions. Executing a command is the one path that does
 * work: its parameters are checked in the handler, then a pool task picks the command by its id
 * and replies null. The other handlers log their parameters at error level, and two of them then
 * throw.
 */
#include "lsp/server/OVWorkspaceService.h"

#include "core/cutil/Logger.h"
#include "lsp/server/AsyncReply.h"
#include "lsp/server/OVServerCommands.h"
#include "lsp/server/Params.h"

namespace orvalin::lsp {

namespace {
const char* const kMissing = "an implementation is missing";
}

// The handlers capture `this`, so the service must outlive the endpoint's use of them.
void OVWorkspaceService::registerWith(Endpoint& endpoint) {
  endpoint.onRequest("workspace/executeCommand",
                     [this](const Json& p, const ResponderPtr& r) { executeCommand(p, r); });
  endpoint.onRequest("workspace/symbol", [this](const Json& p, const ResponderPtr& r) { symbol(p, r); });
  endpoint.onNotification("workspace/didChangeConfiguration",
                          [this](const Json& p) { didChangeConfiguration(p); });
  endpoint.onNotification("workspace/didChangeWatchedFiles",
                          [this](const Json& p) { didChangeWatchedFiles(p); });
  endpoint.onNotification("workspace/didChangeWorkspaceFolders",
                          [this](const Json& p) { didChangeWorkspaceFolders(p); });
}

void OVWorkspaceService::executeCommand(const Json& params, const ResponderPtr& reply) {
  const Json& obj = params::object(params, "params");
  // A missing or null command is accepted as none, whereas a command of another type, such as a
  // number, throws before the task is queued.
  std::optional<std::string> command = params::optStringField(obj, "command");
  // The commands are run for their effects, not for a result, and this call passes RunAnyway where
  // the document requests leave that argument out.
  AsyncReply::asReply(pool_, reply, AsyncReply::IfAnswered::RunAnyway, [params, command]() -> Json {
    OV_DEBUG("executeCommand: params={}", printable(params));
    OVServerCommands& commands = OVServerCommands::instance();
    // An empty optional equals neither id, so a missing command falls through to the warning and
    // is printed as "null"; the request still gets its null result.
    if (command == OVServerCommands::kReloadBaseInfo.id) commands.doReloadBaseInfo();
    else if (command == OVServerCommands::kGenerateXml.id) commands.doGenerateXmlFile();
    else OV_WARN("unrecognized command={}", command ? *command : "null");
    return nullptr;
  });
}

void OVWorkspaceService::didChangeConfiguration(const Json& params) {
  OV_ERROR("params={}", printable(params));
  throw std::logic_error(kMissing);
}

void OVWorkspaceService::didChangeWatchedFiles(const Json& params) {
  OV_ERROR("didChangeWatchedFiles: params={}", printable(params));
}

void OVWorkspaceService::didChangeWorkspaceFolders(const Json& params) {
  OV_ERROR("didChangeWorkspaceFolders: params={}", printable(params));
}

void OVWorkspaceService::symbol(const Json& params, const ResponderPtr&) {
  OV_ERROR("params={}", printable(params));
  throw std::logic_error(kMissing);
}

}  // namespace orvalin::lsp
