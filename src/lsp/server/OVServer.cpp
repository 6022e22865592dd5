/*
 * Routes the life-cycle messages of an editor session to handlers here and leaves document and
 * workspace messages to two member services. initialize checks its parameters on the calling
 * thread; a pool task then picks the workspace root, has the compile service create its core and
 * answers with the capabilities. The exit status is an atomic that starts at 1 and that shutdown's
 * task sets to 0. The root is guarded by a mutex because pool tasks write it while other threads
 * may read it.
 */
#include "lsp/server/OVServer.h"

#include <unistd.h>
#include <filesystem>
#include <stdexcept>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "lsp/server/AsyncReply.h"
#include "lsp/server/OVServerCommands.h"
#include "lsp/server/Params.h"

namespace orvalin::lsp {

// The pool is held by reference and must outlive the server. The default ending, _exit, skips
// static destructors and atexit handlers.
OVServer::OVServer(Executor& pool, std::shared_ptr<CompileService> compiler,
                   std::shared_ptr<DocumentService> documents, std::function<void(int)> endProcess)
    : pool_(pool),
      compiler_(std::move(compiler)),
      textDocumentService_(pool, std::move(documents)),
      workspaceService_(pool),
      endProcess_(endProcess ? std::move(endProcess) : [](int status) { ::_exit(status); }) {}

// The handlers capture this, so the server must stay alive as long as the endpoint can dispatch
// messages.
void OVServer::registerWith(Endpoint& endpoint) {
  endpoint.onRequest("initialize", [this](const Json& p, const ResponderPtr& r) { initialize(p, r); });
  endpoint.onNotification("initialized", [this](const Json& p) { initialized(p); });
  endpoint.onRequest("shutdown", [this](const Json&, const ResponderPtr& r) { shutdown(r); });
  endpoint.onNotification("exit", [this](const Json&) { exit(); });
  endpoint.onNotification("window/workDoneProgress/cancel", [this](const Json& p) { cancelProgress(p); });
  textDocumentService_.registerWith(endpoint);
  workspaceService_.registerWith(endpoint);
}

void OVServer::connect(std::shared_ptr<ClientProxy> client) {
  OVClient::instance().setClient(std::move(client));
}

Json OVServer::initializeResult() {
  Json commands = Json::array();
  for (const Command& c : OVServerCommands::commands()) commands.push_back(c.id);
  // Sync kind 1 is full sync: each change carries the whole document text, not edits. The command
  // ids come from OVServerCommands, so a command added to that list is declared here as well.
  return {{"capabilities",
           {{"textDocumentSync", 1},
            {"hoverProvider", true},
            {"completionProvider", Json::object()},
            {"definitionProvider", true},
            {"documentSymbolProvider", true},
            {"documentFormattingProvider", true},
            {"executeCommandProvider", {{"commands", commands}}}}}};
}

std::string OVServer::fileUri(const std::string& absolutePath, bool isDirectory) {
  std::string path = absolutePath;
  // The slash is added only when missing: the directories "/w" and "/w/" both give "file:/w/".
  if (isDirectory && (path.empty() || path.back() != '/')) path += '/';
  return "file:" + cutil::percentEncodePath(path);
}

void OVServer::initialize(const Json& params, const ResponderPtr& reply) {
  const Json& obj = params::object(params, "params");
  std::optional<Json> folders;
  auto it = obj.find("workspaceFolders");
  if (it != obj.end() && !it->is_null()) {
    if (!it->is_array()) throw InvalidParams("invalid params: \"workspaceFolders\" must be an array");
    // Called only for its check: a folder without a proper "uri" is refused here, so the task can
    // read the field without testing it again.
    for (const Json& f : *it) params::stringField(params::object(f, "a workspace folder"), "uri");
    folders = *it;
  }
  // The task can run after this call has returned, so params and folders are captured by value.
  AsyncReply::asReply(pool_, reply, AsyncReply::IfAnswered::RunAnyway, [this, params, folders]() -> Json {
    OV_DEBUG("server.initialize");
    OV_TRACE("server.initialize params={}", printable(params));
    OV_DEBUG("workspacesOpt={}", folders ? printable(*folders) : std::string("None"));
    std::string root;
    // An empty folder array is treated like a missing one and falls back to "missions" under the
    // current directory. With several folders the first becomes the root and the rest are only
    // logged.
    if (folders && !folders->empty()) {
      if (folders->size() >= 2) OV_WARN("multiple workspaces!: {}", folders->size());
      root = (*folders)[0]["uri"].get<std::string>();
    } else {
      std::error_code ec;
      std::filesystem::path missions = std::filesystem::absolute("missions", ec);
      if (ec) throw std::runtime_error("cannot form the path of missions: " + ec.message());
      // A missing directory, or an error while testing it, counts as not a directory, so the URI
      // gets no trailing slash.
      root = fileUri(missions.string(), std::filesystem::is_directory(missions, ec));
    }
    // Runs before the root is recorded: if it throws, rootUri() keeps its earlier value.
    compiler_->createOrvalinCore(root);
    {
      std::lock_guard lock(rootMutex_);
      rootUriOpt_ = root;
    }
    return initializeResult();
  });
}

void OVServer::initialized(const Json&) { OV_DEBUG("server.initialized"); }

// The status changes when the pool task runs, not when the request is read; exit uses the value it
// finds at that moment.
void OVServer::shutdown(const ResponderPtr& reply) {
  AsyncReply::asReply(pool_, reply, AsyncReply::IfAnswered::RunAnyway, [this]() -> Json {
    OV_DEBUG("server.shutdown");
    errorCode_.store(0);
    return "";
  });
}

void OVServer::exit() {
  OV_INFO("exit");
  endProcess_(errorCode_.load());
}

void OVServer::cancelProgress(const Json&) {
  throw std::logic_error("unsupported operation: cancelProgress");
}

std::optional<std::string> OVServer::rootUri() const {
  std::lock_guard lock(rootMutex_);
  return rootUriOpt_;
}

}  // namespace orvalin::lsp
