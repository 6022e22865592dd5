#pragma once
// Our JSON-RPC 2.0 endpoint for the language server, over nlohmann-json.
//
// One thread reads and dispatches, one message at a time (listen()). Request
// handlers get a Responder and may answer at once or later from any thread;
// every request gets exactly one answer. Requests toward the editor keep
// their continuation in a pending map until the answer arrives, and the
// continuation then runs on the executor, never on the reader thread.
// Outgoing messages are written whole, one locked write each.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "lsp/Framing.h"
#include "lsp/WorkerPool.h"

namespace orvalin::lsp {

using Json = nlohmann::json;

namespace rpc {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kRequestCancelled = -32800;
/// Deepest nesting of arrays and objects a message may have.
inline constexpr int kMaxDepth = 256;
}  // namespace rpc

/// A failure that becomes this error response (or, for a notification, a log line).
class RpcError : public std::runtime_error {
 public:
  RpcError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

/// Parameters that do not decode: -32602.
class InvalidParams : public RpcError {
 public:
  explicit InvalidParams(const std::string& message) : RpcError(rpc::kInvalidParams, message) {}
};

/// A compact printable form of a value for log lines: the JSON text, cut
/// after `maxChars` characters.
std::string printable(const Json& value, size_t maxChars = 2000);

/// JSON text of `value`; invalid UTF-8 in strings is replaced, never thrown.
std::string dumpJson(const Json& value);

/// Whether `text`, read as JSON, nests arrays and objects deeper than
/// `maxDepth` (brackets inside strings do not count). One quick pass.
bool nestedDeeperThan(std::string_view text, int maxDepth);

/// Where every message received and sent is recorded, in order, each record
/// flushed. Records are "<time> <-- body" for received and "<time> --> body"
/// for sent messages, one line each. The record is bounded, since an editor
/// sends a whole mission with every change: a string longer than
/// `kTraceLongString` bytes (as the message writes it) keeps its first
/// `kTraceKeptString` bytes followed by "… (N more bytes)", and once the file
/// passes `maxBytes` it becomes "<stem>.1<ext>" (replacing an older one) and a
/// new file begins.
class TraceWriter {
 public:
  static constexpr size_t kTraceLongString = 4096;
  static constexpr size_t kTraceKeptString = 1024;
  static constexpr uint64_t kTraceMaxBytes = uint64_t{64} << 20;
  /// Creates or empties `path`; throws std::runtime_error when it cannot.
  explicit TraceWriter(const std::string& path, uint64_t maxBytes = kTraceMaxBytes);
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  void received(std::string_view body);
  void sent(std::string_view body);

 private:
  void record(std::string_view arrow, std::string_view body);
  void rotate();
  std::mutex mutex_;
  std::string path_;
  uint64_t maxBytes_;
  uint64_t size_ = 0;
  int fd_ = -1;
};

/// `body`, a message's JSON text or any other text, with each string literal
/// longer than `longer` bytes cut to its first `keep` bytes (never inside an
/// escape or a UTF-8 sequence) and "… (N more bytes)", N the bytes left out.
std::string shortenLongStrings(std::string_view body, size_t longer, size_t keep);

/// Bytes going out: the whole of `data` or nothing useful; false on failure.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(std::string_view data) = 0;
};

/// Writes to a file descriptor, retrying partial and interrupted writes.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::string_view data) override;

 private:
  int fd_;
};

/// Frames and writes messages, one at a time.
class MessageWriter {
 public:
  MessageWriter(ByteSink& sink, TraceWriter* trace) : sink_(sink), trace_(trace) {}
  void send(const Json& message);

 private:
  std::mutex mutex_;
  ByteSink& sink_;
  TraceWriter* trace_;
};

/// The pending answer to one request. The first answer wins; later ones are
/// dropped. A Responder dropped unanswered answers -32603 itself.
class Responder {
 public:
  Responder(std::shared_ptr<MessageWriter> out, Json id, std::function<void()> onDone)
      : out_(std::move(out)), id_(std::move(id)), onDone_(std::move(onDone)) {}
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void result(Json value);
  void error(int code, const std::string& message, Json data = nullptr);
  /// Answers from a failure in flight: its code when it is an RpcError, else
  /// -32603 with the failure's text as message and data.
  void fail(std::exception_ptr failure);
  bool answered() const { return answered_.load(); }
  const Json& id() const { return id_; }

 private:
  bool claim();
  std::shared_ptr<MessageWriter> out_;
  Json id_;
  std::function<void()> onDone_;
  std::atomic<bool> answered_{false};
};
using ResponderPtr = std::shared_ptr<Responder>;

/// The request a thread works for while the scope lasts. Work that may run
/// long asks `ended()` now and then and stops early once the request has its
/// answer (the editor cancelled it): nobody waits for the rest, and the
/// compile lock it may hold keeps other requests waiting.
class RequestScope {
 public:
  explicit RequestScope(const Responder& reply);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;
  /// Whether the calling thread's request is answered already; false on a
  /// thread that works for none.
  static bool ended();

 private:
  const Responder* outer_;
};

/// The editor's answer to one of our requests.
struct ClientAnswer {
  bool ok = false;
  Json result;  ///< when ok
  Json error;   ///< the error object otherwise
};

using RequestHandler = std::function<void(const Json& params, const ResponderPtr& reply)>;
using NotificationHandler = std::function<void(const Json& params)>;

class Endpoint {
 public:
  /// Continuations and nothing else run on `executor`. `trace` may be null.
  Endpoint(ByteSource& in, ByteSink& out, Executor& executor, TraceWriter* trace);

  /// Handlers are registered before listen() and not changed afterwards.
  void onRequest(const std::string& method, RequestHandler handler);
  void onNotification(const std::string& method, NotificationHandler handler);

  /// Runs on the reader thread after each message read from the input is
  /// handled, told whether more input waits already. Set before listen().
  void onAfterMessage(std::function<void(bool inputWaiting)> hook) { afterMessage_ = std::move(hook); }

  /// Reads and dispatches on the calling thread until the input ends.
  void listen();
  /// Dispatches one message body as read from the input.
  void handleBody(std::string body);

  void sendNotification(const std::string& method, Json params);
  /// Sends a request toward the editor; `then` runs on the executor with its answer.
  void sendRequest(const std::string& method, Json params, std::function<void(ClientAnswer)> then);

 private:
  void dispatchRequest(const Json& id, const std::string& method, const Json& params);
  void dispatchNotification(const std::string& method, const Json& params);
  void handleResponse(const Json& message);
  void sendError(const Json& id, int code, const std::string& message);
  void cancel(const Json& params);

  FrameReader reader_;
  std::shared_ptr<MessageWriter> out_;
  Executor& executor_;
  TraceWriter* trace_;
  std::unordered_map<std::string, RequestHandler> requests_;
  std::unordered_map<std::string, NotificationHandler> notifications_;
  std::function<void(bool)> afterMessage_;

  std::mutex pendingMutex_;
  long long nextId_ = 1;
  std::map<std::string, std::function<void(ClientAnswer)>> pending_;

  /// Requests in flight by the text of their id, for $/cancelRequest.
  std::mutex inFlightMutex_;
  std::unordered_map<std::string, std::weak_ptr<Responder>> inFlight_;
};

}  // namespace orvalin::lsp
