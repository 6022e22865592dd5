/*
 * Connects the protocol's textDocument methods to a shared document store. Document notifications
 * go straight to the store, while most implemented requests pass through two stages: parameters
 * are checked in the handler itself, then a pool task takes the compile lock, asks the store and
 * shapes its optional answer into the JSON the method returns. Formatting does all of this inside
 * the handler instead. A table supplies the remaining methods, which log their parameters and
 * throw.
 */
#include "lsp/server/OVTextDocumentService.h"

#include <string_view>

#include "core/cutil/Logger.h"
#include "lsp/server/AsyncReply.h"
#include "lsp/server/CompileLock.h"
#include "lsp/server/OVClient.h"
#include "lsp/server/Params.h"

namespace orvalin::lsp {

namespace {

// One row per method that only logs and throws; `prefix` is the text put before the printed
// parameters in the log line.
struct Unimplemented {
  const char* method;
  const char* prefix;
};

// None of these names is registered by hand in registerWith. A method that gains a handler there
// should leave this table, so that it is not registered twice.
constexpr Unimplemented kUnimplemented[] = {
    {"callHierarchy/incomingCalls", "params="},
    {"callHierarchy/outgoingCalls", "params="},
    {"codeAction/resolve", "unresolved="},
    {"codeLens/resolve", "unresolved="},
    {"completionItem/resolve", "unresolved="},
    {"documentLink/resolve", "params="},
    {"textDocument/codeAction", "params="},
    {"textDocument/codeLens", "params="},
    {"textDocument/colorPresentation", "params="},
    {"textDocument/declaration", "declaration: params="},
    {"textDocument/documentColor", "params="},
    {"textDocument/documentHighlight", "params="},
    {"textDocument/documentLink", "params="},
    {"textDocument/foldingRange", "params="},
    {"textDocument/implementation", "params="},
    {"textDocument/onTypeFormatting", "params="},
    {"textDocument/prepareCallHierarchy", "params="},
    {"textDocument/prepareRename", "params="},
    {"textDocument/rangeFormatting", "params="},
    {"textDocument/references", "params="},
    {"textDocument/rename", "params="},
    {"textDocument/selectionRange", "params="},
    {"textDocument/semanticTokens/full", "params="},
    {"textDocument/semanticTokens/full/delta", "params="},
    {"textDocument/semanticTokens/range", "params="},
    {"textDocument/typeDefinition", "params="},
    {"textDocument/typeHierarchy", "params="},
    {"typeHierarchy/resolve", "params="},
    {"textDocument/willSaveWaitUntil", "params="},
};

}  // namespace

void OVTextDocumentService::registerWith(Endpoint& endpoint) {
  // The handlers copy this shared pointer and do not capture `this`, so the document store stays
  // alive as long as a handler or a queued task holds it, even if the service object is gone.
  auto docs = documents_;
  endpoint.onNotification("textDocument/didOpen", [docs](const Json& p) { docs->didOpen(p); });
  endpoint.onNotification("textDocument/didChange", [docs](const Json& p) { docs->didChange(p); });
  endpoint.onNotification("textDocument/didSave", [docs](const Json& p) { docs->didSave(p); });
  endpoint.onNotification("textDocument/didClose", [docs](const Json& p) { docs->didClose(p); });

  // Binds to the executor itself rather than to the member, which keeps `this` out of the lambdas.
  // The executor is not owned here and must outlive the handlers.
  Executor& pool = pool_;
  endpoint.onRequest("textDocument/completion", [docs, &pool](const Json& p, const ResponderPtr& r) {
    // Read before the task is queued, so malformed parameters throw InvalidParams out of the
    // handler and no task starts. The task then works on its own copies, since `p` is only a
    // reference.
    std::string uri = params::documentUri(p);
    AsyncReply::asReply(pool, r, [docs, uri, p]() -> Json {
      auto lock = lockCompiles();
      // The check has to follow the lock: waiting for a running compile is where the time passes,
      // and an ended request then skips the completion work.
      if (RequestScope::ended()) return Json::array();  // cancelled while it waited
      return docs->completion(uri, p).value_or(Json::array());
    });
  });
  endpoint.onRequest("textDocument/hover", [docs, &pool](const Json& p, const ResponderPtr& r) {
    std::string uri = params::documentUri(p);
    // documentUri has already established that `p` is an object, so this step only has to check
    // the position's own fields.
    params::Position pos = params::position(p);
    AsyncReply::asReply(pool, r, [docs, uri, pos]() -> Json {
      auto lock = lockCompiles();
      // A document without an entry gives none, which becomes a JSON null here, the same answer as
      // a hover that found nothing.
      return docs->hover(uri, pos).value_or(nullptr);
    });
  });
  endpoint.onRequest("textDocument/definition", [docs, &pool](const Json& p, const ResponderPtr& r) {
    std::string uri = params::documentUri(p);
    params::Position pos = params::position(p);
    AsyncReply::asReply(pool, r, [docs, uri, pos, p]() -> Json {
      OV_DEBUG("definition: params={}", printable(p));
      auto lock = lockCompiles();
      auto location = docs->definition(uri, pos);
      // No entry and a null location are both answered with null; a location that was found goes
      // out as an array of one.
      if (!location || location->is_null()) return nullptr;
      return Json::array({std::move(*location)});
    });
  });
  endpoint.onRequest("textDocument/documentSymbol", [docs, &pool](const Json& p, const ResponderPtr& r) {
    std::string uri = params::documentUri(p);
    AsyncReply::asReply(pool, r, [docs, uri, p]() -> Json {
      OV_DEBUG("params={}", printable(p));
      auto lock = lockCompiles();
      auto symbol = docs->documentSymbol(uri);
      // Unlike definition, the empty case is an empty array, so the result is an array whether or
      // not an outline exists.
      if (!symbol || symbol->is_null()) return Json::array();
      return Json::array({std::move(*symbol)});
    });
  });
  endpoint.onRequest("textDocument/signatureHelp", [&pool](const Json& p, const ResponderPtr& r) {
    AsyncReply::asReply(pool, r, [p]() -> Json {
      OV_ERROR("signatureHelp: params={}", printable(p));
      return nullptr;
    });
  });
  // The edit is computed before the handler returns, so the thread that delivers messages waits
  // for the compile lock here and handles no later message meanwhile.
  endpoint.onRequest("textDocument/formatting", [docs](const Json& p, const ResponderPtr& r) {
    OV_DEBUG("formatting: params={}", printable(p));
    std::string uri = params::documentUri(p);
    Json answer = nullptr;
    {
      // The inner block ends the lock's life before the message and the reply are sent, so
      // compiles are not held up by that output.
      auto lock = lockCompiles();
      auto edit = docs->formatting(uri);
      if (edit && !edit->is_null()) answer = Json::array({std::move(*edit)});
    }
    OVClient::instance().showInfo("Orvalin source formatted");
    r->result(std::move(answer));
  });
  for (const Unimplemented& u : kUnimplemented) {
    // Each handler owns a copy of its prefix, and the responder stays unnamed because the throw is
    // what ends the request.
    std::string prefix = u.prefix;
    endpoint.onRequest(u.method, [prefix](const Json& p, const ResponderPtr&) {
      OV_ERROR("{}{}", prefix, printable(p));
      throw std::logic_error("an implementation is missing");
    });
  }
}

}  // namespace orvalin::lsp
