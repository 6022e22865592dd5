/*
 * Turns server events into editor notifications and requests sent through the current client
 * proxy. Diagnostics and messages are sent and forgotten, while progress and file writes continue
 * in callbacks when the editor answers. A file write is a chain of three requests, and writes_
 * records which URIs have a chain running, so createFile() either starts one or leaves its text
 * for writeDone() to pick up. The public senders test for a client first; the private helpers rely
 * on that.
 */
#include "lsp/server/OVClient.h"

#include <cstdio>
#include <random>

#include "core/cutil/Logger.h"

namespace orvalin::lsp {

void EndpointProxy::notify(const std::string& method, Json params) {
  endpoint_.sendNotification(method, std::move(params));
}

void EndpointProxy::request(const std::string& method, Json params, std::function<void(ClientAnswer)> then) {
  endpoint_.sendRequest(method, std::move(params), std::move(then));
}

std::string newProgressToken() {
  static std::mutex mutex;
  static std::mt19937 engine{std::random_device{}()};
  uint32_t v;
  {
    // The engine is shared by all callers and is not thread-safe, so each draw is made under the
    // mutex.
    std::lock_guard lock(mutex);
    v = static_cast<uint32_t>(engine());
  }
  // Eight digits and the terminating NUL; the zero padding keeps the length fixed, so 0x2a gives
  // "0000002a".
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

void LClientProgress::beginProgress(const std::optional<std::string>& message) const {
  Json value = {{"kind", "begin"}, {"title", title}, {"percentage", 0}, {"cancellable", false}};
  if (message) value["message"] = *message;
  client->notify("$/progress", {{"token", token}, {"value", std::move(value)}});
}

void LClientProgress::endProgress(const std::optional<std::string>& message) const {
  OV_DEBUG("notifyProgress: token='{}'", token);
  Json value = {{"kind", "end"}};
  if (message) value["message"] = *message;
  client->notify("$/progress", {{"token", token}, {"value", std::move(value)}});
}

OVClient& OVClient::instance() {
  static OVClient client;
  return client;
}

void OVClient::setClient(std::shared_ptr<ClientProxy> client) { client_ = std::move(client); }

void OVClient::reset() {
  client_.reset();
  // With the entries gone, a late answer from an earlier chain finds nothing in writeDone() and
  // starts no further write.
  std::lock_guard lock(writesMutex_);
  writes_.clear();
}

// Uses client_ unchecked, so callers must have made sure that one is set.
void OVClient::publish(const std::string& uri, int32_t version, Json diagnostics) {
  Json params = {{"uri", uri}, {"version", version}, {"diagnostics", std::move(diagnostics)}};
  OV_DEBUG("publishing diagnostics params={}", printable(params));
  client_->notify("textDocument/publishDiagnostics", std::move(params));
}

void OVClient::publishDiagnostic(const std::string& uri, int32_t version, const Json& diagnostic) {
  if (!client_) return;
  publish(uri, version, Json::array({diagnostic}));
}

void OVClient::publishDiagnostic(const std::string& uri, int32_t version) {
  if (!client_) return;
  publish(uri, version, Json::array());
}

void OVClient::showInfo(const std::string& message) {
  if (!client_) return;
  client_->notify("window/showMessage", {{"type", 3}, {"message", message}});
}

void OVClient::showError(const std::string& message) {
  if (!client_) return;
  client_->notify("window/showMessage", {{"type", 1}, {"message", message}});
}

void OVClient::createProgress(const std::string& title, Executor& executor,
                              std::function<void(ProgressOutcome)> then) {
  auto client = client_;
  if (!client) {
    // Posted rather than called here, so `then` does not run inside createProgress() even when
    // there is no editor to ask.
    executor.post([then = std::move(then)] { then(ProgressOutcome{}); });
    return;
  }
  std::string token = newProgressToken();
  client->request("window/workDoneProgress/create", {{"token", token}},
                  [then = std::move(then), token, title, client](ClientAnswer answer) {
                    ProgressOutcome out;
                    if (answer.ok) out.progress = LClientProgress{token, title, client};
                    else out.error = answer.error;
                    then(std::move(out));
                  });
}

namespace {

Json applyEdit(Json change) { return {{"edit", {{"documentChanges", Json::array({std::move(change)})}}}}; }

std::string failureReason(const ClientAnswer& a) {
  // A result that is not an object is never searched; a missing or null reason reads as "null",
  // and one that is not a string is printed as JSON.
  auto it = a.result.is_object() ? a.result.find("failureReason") : a.result.end();
  if (!a.result.is_object() || it == a.result.end() || it->is_null()) return "null";
  return it->is_string() ? it->get<std::string>() : printable(*it);
}

// Only a literal boolean true counts: an error answer, a missing field or a value of another type
// means the edit was not applied.
bool applied(const ClientAnswer& a) {
  if (!a.ok || !a.result.is_object()) return false;
  auto it = a.result.find("applied");
  return it != a.result.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

void OVClient::createFile(const std::string& uri, const std::string& text) {
  if (!client_) return;
  OV_DEBUG("createFile: uri={}", uri);
  {
    std::lock_guard lock(writesMutex_);
    auto it = writes_.find(uri);
    if (it != writes_.end()) {
      // If B and then C arrive while A is being written, C overwrites B here, so B is never sent
      // and C follows A.
      it->second = text;  // written when the running sequence ends
      return;
    }
    // An entry without text means that a chain is running and nothing waits behind it.
    writes_.emplace(uri, std::nullopt);
  }
  // Started after the lock is released, because writeDone() takes the same non-recursive mutex
  // when the chain ends.
  startWrite(uri, text);
}

void OVClient::writeDone(const std::string& uri) {
  std::optional<std::string> next;
  {
    std::lock_guard lock(writesMutex_);
    auto it = writes_.find(uri);
    if (it == writes_.end()) return;
    if (!it->second) {
      writes_.erase(it);
      return;
    }
    next = std::move(it->second);
    // The entry stays, now without text, so a createFile() during the next write still queues
    // instead of starting a second chain.
    it->second.reset();
  }
  startWrite(uri, *next);
}

void OVClient::startWrite(const std::string& uri, const std::string& text) {
  auto client = client_;
  Json remove = {
      {"kind", "delete"}, {"uri", uri}, {"options", {{"recursive", false}, {"ignoreIfNotExists", true}}}};
  Json create = {
      {"kind", "create"}, {"uri", uri}, {"options", {{"overwrite", true}, {"ignoreIfExists", false}}}};
  Json insert = {
      {"textDocument", {{"uri", uri}, {"version", 1}}},
      {"edits",
       Json::array({{{"range",
                      {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                     {"newText", text}}})}};
  // Each way out of the chain must call this once; without it the URI would stay marked as running
  // and later texts would wait forever.
  auto done = [this, uri] { writeDone(uri); };
  auto step3 = [done](ClientAnswer a) {
    if (a.ok) {
      OV_DEBUG("response3.isApplied={}", applied(a));
      if (!applied(a)) OV_WARN("failure reason: {}", failureReason(a));
    }
    done();
  };
  // The steps are defined last to first because each captures the one that follows it. They hold
  // their own copy of the client, so the whole chain goes to the same editor even if another is
  // set meanwhile.
  auto step2 = [client, done, insert, step3](ClientAnswer a) {
    if (!a.ok) return done();
    OV_DEBUG("response2.isApplied={}", applied(a));
    if (!applied(a)) {
      OV_WARN("failure reason: {}", failureReason(a));
      return done();
    }
    client->request("workspace/applyEdit", applyEdit(insert), step3);
  };
  auto step1 = [client, done, create, step2](ClientAnswer a) {
    if (!a.ok) return done();
    OV_DEBUG("response.isApplied={}", applied(a));
    if (!applied(a)) {
      OV_WARN("failure reason: {}", failureReason(a));
      return done();
    }
    client->request("workspace/applyEdit", applyEdit(create), step2);
  };
  client->request("workspace/applyEdit", applyEdit(std::move(remove)), step1);
}

}  // namespace orvalin::lsp
