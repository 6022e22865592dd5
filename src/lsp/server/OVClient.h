#pragma once
// Everything the server says to the editor on its own initiative:
// diagnostics, information messages, work-done progress and files written
// through workspace edits. Nothing is sent while no editor is connected.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lsp/Endpoint.h"

namespace orvalin::lsp {

/// The endpoint's side toward the editor.
class ClientProxy {
 public:
  virtual ~ClientProxy() = default;
  virtual void notify(const std::string& method, Json params) = 0;
  /// `then` runs on the endpoint's executor when the answer arrives.
  virtual void request(const std::string& method, Json params, std::function<void(ClientAnswer)> then) = 0;
  virtual std::string describe() const = 0;
};

/// The proxy of an endpoint.
class EndpointProxy final : public ClientProxy {
 public:
  explicit EndpointProxy(Endpoint& endpoint) : endpoint_(endpoint) {}
  void notify(const std::string& method, Json params) override;
  void request(const std::string& method, Json params, std::function<void(ClientAnswer)> then) override;
  std::string describe() const override { return "EndpointProxy(stdio)"; }

 private:
  Endpoint& endpoint_;
};

/// One work-done progress the editor accepted.
struct LClientProgress {
  std::string token;
  std::string title;
  std::shared_ptr<ClientProxy> client;

  bool operator==(const LClientProgress&) const = default;
  /// Sends the begin value: title, percentage 0, not cancellable, and the
  /// message when given.
  void beginProgress(const std::optional<std::string>& message = std::nullopt) const;
  void endProgress(const std::optional<std::string>& message = std::nullopt) const;
};

/// What createProgress ends with: a progress, none (no editor), or the
/// editor's error.
struct ProgressOutcome {
  std::optional<LClientProgress> progress;
  std::optional<Json> error;
};

class OVClient {
 public:
  static OVClient& instance();

  void setClient(std::shared_ptr<ClientProxy> client);
  bool connected() const { return client_ != nullptr; }

  void publishDiagnostic(const std::string& uri, int32_t version, const Json& diagnostic);
  /// An empty list: clears the editor's diagnostics of the document.
  void publishDiagnostic(const std::string& uri, int32_t version);
  /// window/showMessage of type Info (3).
  void showInfo(const std::string& message);
  /// window/showMessage of type Error (1).
  void showError(const std::string& message);
  /// Asks the editor for a progress titled `title`; `then` runs on
  /// `executor` with the outcome.
  void createProgress(const std::string& title, Executor& executor,
                      std::function<void(ProgressOutcome)> then);
  /// Has the editor write `text` to the file `uri`: delete, create, insert,
  /// each only after the previous step was applied. Writes to one target
  /// never interleave: while one runs, the newest waiting text replaces any
  /// older one and is written next.
  void createFile(const std::string& uri, const std::string& text);

  /// For tests: forget the client and any running writes.
  void reset();

 private:
  void publish(const std::string& uri, int32_t version, Json diagnostics);
  void startWrite(const std::string& uri, const std::string& text);
  void writeDone(const std::string& uri);

  std::shared_ptr<ClientProxy> client_;
  std::mutex writesMutex_;
  /// Targets being written, with the text waiting for each.
  std::map<std::string, std::optional<std::string>> writes_;
};

/// 8 lowercase hexadecimal digits, fresh for every call.
std::string newProgressToken();

}  // namespace orvalin::lsp
