/*
 * Speaks JSON-RPC 2.0 over a framed byte stream. listen() takes one frame at a time; handleBody()
 * parses and validates it, then hands it to a registered handler, to cancel(), or to the callback
 * waiting for an answer. A request's reply goes through a Responder, which lets just one answer
 * out, and outgoing messages share one MessageWriter, whose mutex keeps frames whole. The handler
 * maps are read without a lock, so register handlers before listen() runs. Requests in both
 * directions are tracked by the dumped text of their id, each map under its own mutex.
 */
#include "lsp/Endpoint.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"

namespace orvalin::lsp {

// The replace handler turns ill-formed UTF-8 into U+FFFD where the default would throw; indent -1
// keeps the output on one line, which the trace relies on for its one line per record.
std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The limit counts bytes, not characters, and the note about the rest comes on top of it. With
// maxChars 5, the 7 bytes of "abcé" with its quotes would be cut between the two bytes of é; the
// cut moves back to 4 and the note says 3 more bytes.
std::string printable(const Json& value, size_t maxChars) {
  std::string text = dumpJson(value);
  if (text.size() <= maxChars) return text;
  size_t cut = maxChars;
  // Never cut inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  size_t rest = text.size() - cut;
  text.resize(cut);
  text += "...(" + std::to_string(rest) + " more bytes)";
  return text;
}

// ---------------------------------------------------------------- trace

namespace {

/// Opens `path` for a new trace, emptying what was there.
int openTrace(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of programs the process may start. A failure throws: it
  // ends the constructor, while rotate() catches it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open the trace file " + path + ": " + std::strerror(errno));
  return fd;
}

/// The length of the unit of a string literal's text that starts at `p`: an
/// escape sequence or a UTF-8 sequence, cut short at `end`.
size_t unitLength(const char* p, const char* end) {
  size_t n = 1;
  if (*p == '\\') n = (p + 1 < end && p[1] == 'u') ? 6 : 2;
  else if ((static_cast<unsigned char>(*p) & 0xC0) == 0xC0)
    while (p + n < end && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return std::min(n, static_cast<size_t>(end - p));
}

}  // namespace

// Scans for quotes instead of parsing, so text that is not JSON passes through too. Member names
// are shortened like values. With longer 10 and keep 4, "abcdefghijkl" becomes "abcd… (8 more
// bytes)" inside its quotes; a string of exactly 10 bytes stays whole.
std::string shortenLongStrings(std::string_view body, size_t longer, size_t keep) {
  std::string out;
  const char* p = body.data();
  const char* const end = p + body.size();
  for (;;) {
    const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
    if (!quote) break;
    const char* text = quote + 1;
    const char* close = text;
    while (close < end && *close != '"') close += *close == '\\' ? 2 : 1;
    // A backslash as the very last byte makes the scan step two and land one past the end.
    if (close > end) close = end;
    if (static_cast<size_t>(close - text) > longer) {
      const char* cut = text;
      while (cut < close) {
        size_t n = unitLength(cut, close);
        // Whole units only: one that would pass `keep` is left out, so the kept part may be a
        // little shorter than `keep`.
        if (static_cast<size_t>(cut + n - text) > keep) break;
        cut += n;
      }
      out.append(p, cut);
      out += "\xe2\x80\xa6 (" + std::to_string(close - cut) + " more bytes)";
    } else {
      out.append(p, close);
    }
    p = close;
    // At the end here means the string was never closed. Otherwise p is on the closing quote,
    // which must be consumed so that the next search finds an opening one.
    if (p == end) break;
    out += '"';
    ++p;
  }
  out.append(p, end);
  return out;
}

TraceWriter::TraceWriter(const std::string& path, uint64_t maxBytes)
    : path_(path), maxBytes_(maxBytes), fd_(openTrace(path)) {}

TraceWriter::~TraceWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void TraceWriter::received(std::string_view body) { record("<-- ", body); }
void TraceWriter::sent(std::string_view body) { record("--> ", body); }

// The line is built before the lock is taken, so concurrent records may land slightly out of time
// order, but never mixed within a line.
void TraceWriter::record(std::string_view arrow, std::string_view body) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[40];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03d ", static_cast<int>(ms));
  std::string line = stamp;
  line += arrow;
  line += shortenLongStrings(body, kTraceLongString, kTraceKeptString);
  line += '\n';
  std::lock_guard lock(mutex_);
  // The descriptor is -1 after a rotation that could not reopen the file; from then on records are
  // dropped.
  if (fd_ < 0) return;
  // A record that cannot be written is lost; the server goes on serving.
  if (FdSink(fd_).write(line)) size_ += line.size();
  // Checked after the write, so a file can exceed the limit by its last record.
  if (size_ > maxBytes_) rotate();
}

// Called with mutex_ held.
void TraceWriter::rotate() {
  ::close(fd_);
  // Cleared before the reopening, which may fail: neither record() nor the destructor may use the
  // closed descriptor again.
  fd_ = -1;
  size_ = 0;
  // When the rename fails, the reopening below empties the same file, so its size stays bounded at
  // the cost of the old records.
  if (::rename(path_.c_str(), cutil::rotatedName(path_).c_str()) != 0)
    OV_WARN("could not rename the trace file {}: {}", path_, std::strerror(errno));
  try {
    fd_ = openTrace(path_);
  } catch (const std::exception& e) {
    OV_WARN("{}", e.what());
  }
}

// ---------------------------------------------------------------- output

bool FdSink::write(std::string_view data) { return cutil::writeAll(fd_, data); }

void MessageWriter::send(const Json& message) {
  std::string body = dumpJson(message);
  std::string framed = frame(body);
  // One lock covers trace and output, so frames from several threads do not interleave and the
  // trace shows them in the order sent. Serializing needs no lock and stays outside.
  std::lock_guard lock(mutex_);
  if (trace_) trace_->sent(body);
  if (!sink_.write(framed)) OV_WARN("could not write a message to the editor: {}", std::strerror(errno));
}

// ---------------------------------------------------------------- replies

Responder::~Responder() {
  // Runs when the last shared owner lets go, so a handler that forgets or drops its reply still
  // gets the client an answer.
  if (!answered_.load()) error(rpc::kInternalError, "the request ended without an answer");
}

// The handler's answer, a cancellation and the destructor may race; the atomic exchange lets one
// through and the others return without sending. The callback runs before the message goes out, so
// the id has left the in-flight map by the time the client sees the reply.
bool Responder::claim() {
  bool expected = false;
  if (!answered_.compare_exchange_strong(expected, true)) return false;
  if (onDone_) onDone_();
  return true;
}

void Responder::result(Json value) {
  if (!claim()) return;
  Json msg = {{"jsonrpc", "2.0"}, {"id", id_}, {"result", std::move(value)}};
  out_->send(msg);
}

void Responder::error(int code, const std::string& message, Json data) {
  if (!claim()) return;
  Json err = {{"code", code}, {"message", message}};
  if (!data.is_null()) err["data"] = std::move(data);
  Json msg = {{"jsonrpc", "2.0"}, {"id", id_}, {"error", std::move(err)}};
  out_->send(msg);
}

void Responder::fail(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RpcError& e) {
    error(e.code(), e.what());
  } catch (const std::exception& e) {
    // An exception's text may hold any bytes, so it is repaired before it enters the JSON message.
    std::string text = cutil::toValidUtf8(e.what());
    error(rpc::kInternalError, text, text);
  } catch (...) {
    error(rpc::kInternalError, "unknown failure", "unknown failure");
  }
}

namespace {
thread_local const Responder* currentRequest = nullptr;
}  // namespace

// The outer request is remembered so that scopes can nest; each must end on the thread that opened
// it, innermost first, and before its Responder goes away.
RequestScope::RequestScope(const Responder& reply) : outer_(currentRequest) { currentRequest = &reply; }

RequestScope::~RequestScope() { currentRequest = outer_; }

// Lets long work poll whether its request was already answered, for example by a cancellation.
// Outside any scope it is false.
bool RequestScope::ended() { return currentRequest && currentRequest->answered(); }

// ---------------------------------------------------------------- endpoint

Endpoint::Endpoint(ByteSource& in, ByteSink& out, Executor& executor, TraceWriter* trace)
    : reader_(in), out_(std::make_shared<MessageWriter>(out, trace)), executor_(executor), trace_(trace) {}

void Endpoint::onRequest(const std::string& method, RequestHandler handler) {
  requests_[method] = std::move(handler);
}

void Endpoint::onNotification(const std::string& method, NotificationHandler handler) {
  notifications_[method] = std::move(handler);
}

void Endpoint::listen() {
  for (;;) {
    FrameReader::Frame f = reader_.next();
    if (f.kind == FrameReader::Kind::End) return;
    if (f.kind == FrameReader::Kind::Broken) {
      if (trace_) trace_->received("(broken frame: " + f.problem + ")");
      OV_WARN("broken message frame: {}", f.problem);
      // The id is null because none can be read from a broken frame. Reading then goes on with the
      // next frame.
      sendError(nullptr, rpc::kParseError, "Parse error: " + f.problem);
      continue;
    }
    handleBody(std::move(f.body));
    if (afterMessage_) afterMessage_(reader_.inputWaiting());
  }
}

void Endpoint::sendError(const Json& id, int code, const std::string& message) {
  Json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
  out_->send(msg);
}

namespace {

/// Builds the value that nlohmann-json reads, through its public event
/// interface, and stops at the first array or object nested deeper than the
/// bound; nothing else is added to the work of its own reader.
class BoundedReader final {
 public:
  explicit BoundedReader(Json& root) : root_(root) {}
  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
  bool string(Json::string_t& v) { return put(v); }
  bool binary(Json::binary_t& v) { return put(std::move(v)); }
  bool start_object(std::size_t) { return enter(Json::value_t::object); }
  bool start_array(std::size_t) { return enter(Json::value_t::array); }
  bool key(Json::string_t& k) {
    // Creates the member at once and remembers its slot for the value event that follows. A
    // repeated key yields the same slot, so the last value wins.
    member_ = &(*open_.back()->get_ptr<Json::object_t*>())[k];
    return true;
  }
  bool end_object() { return open_.pop_back(), true; }
  bool end_array() { return open_.pop_back(), true; }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }
  bool tooDeep() const { return tooDeep_; }

 private:
  /// Where `v` goes: the root, the end of the open array, or the member
  /// whose key came last.
  template <class V> Json* place(V&& v) {
    if (open_.empty()) return &(root_ = Json(std::forward<V>(v)));
    if (auto* items = open_.back()->get_ptr<Json::array_t*>())
      return &items->emplace_back(std::forward<V>(v));
    return &(*member_ = Json(std::forward<V>(v)));
  }
  template <class V> bool put(V&& v) { return place(std::forward<V>(v)), true; }
  bool enter(Json::value_t kind) {
    // With kMaxDepth containers open, one more is refused, while plain values at that level still
    // pass. Returning false makes the parser stop at once.
    tooDeep_ = open_.size() >= static_cast<size_t>(rpc::kMaxDepth);
    if (!tooDeep_) open_.push_back(place(kind));
    return !tooDeep_;
  }
  Json& root_;
  // These pointers stay valid because only the innermost container grows: an outer array gets its
  // next item, and may move its items, only after the inner one is popped.
  std::vector<Json*> open_;  // the arrays and objects not yet closed, outermost first
  Json* member_ = nullptr;
  bool tooDeep_ = false;
};

/// `text` read as one JSON value, discarded when it is not one; `tooDeep`
/// tells that the reading stopped at a value nested deeper than the bound.
Json readJson(std::string_view text, bool& tooDeep) {
  Json out;
  BoundedReader reader(out);
  const bool read = Json::sax_parse(text, &reader);
  tooDeep = reader.tooDeep();
  // The parser returns false both for bad text and for a refused depth; `tooDeep` tells them
  // apart. The partly built value is dropped.
  if (!read) return Json(Json::value_t::discarded);
  return out;
}

}  // namespace

void Endpoint::handleBody(std::string body) {
  // The depth is bounded as the text is read, before anything walks the value
  // recursively.
  bool tooDeep = false;
  // nlohmann-json refuses ill-formed UTF-8, so a message that parses needs no
  // check of its own; one that does not is repaired and read again.
  Json msg = readJson(body, tooDeep);
  if (msg.is_discarded() && !tooDeep && !cutil::isValidUtf8(body)) {
    body = cutil::toValidUtf8(body);
    msg = readJson(body, tooDeep);
  }
  if (tooDeep) {
    // Reading may have stopped before reaching ill-formed bytes, so the text is repaired for the
    // trace.
    if (trace_) trace_->received(cutil::toValidUtf8(body));
    sendError(nullptr, rpc::kInvalidRequest,
              "Invalid request: nested deeper than " + std::to_string(rpc::kMaxDepth) + " levels");
    return;
  }
  if (trace_) trace_->received(body);
  // Frees the text before a handler runs; `msg` holds its own copies.
  body = std::string();
  if (msg.is_discarded()) {
    sendError(nullptr, rpc::kParseError, "Parse error: the message is not JSON");
    return;
  }
  if (!msg.is_object()) {
    sendError(nullptr, rpc::kInvalidRequest, "Invalid request: a message is a JSON object");
    return;
  }
  auto idIt = msg.find("id");
  bool hasId = idIt != msg.end();
  bool idValid = hasId && (idIt->is_string() || idIt->is_number());
  Json replyId = idValid ? *idIt : Json(nullptr);
  auto version = msg.find("jsonrpc");
  if (version == msg.end() || *version != "2.0") {
    sendError(replyId, rpc::kInvalidRequest, "Invalid request: \"jsonrpc\" must be \"2.0\"");
    return;
  }
  auto methodIt = msg.find("method");
  if (methodIt == msg.end()) {
    if (hasId && (msg.contains("result") || msg.contains("error"))) {
      handleResponse(msg);
      return;
    }
    sendError(replyId, rpc::kInvalidRequest, "Invalid request: no \"method\"");
    return;
  }
  if (!methodIt->is_string() || (hasId && !idValid)) {
    sendError(replyId, rpc::kInvalidRequest,
              methodIt->is_string() ? "Invalid request: an id is a string or a number"
                                    : "Invalid request: \"method\" must be a string");
    return;
  }
  static const Json kNoParams = nullptr;
  auto paramsIt = msg.find("params");
  // Refers into `msg` or to the static null, so a handler that works on after returning must copy
  // what it needs.
  const Json& params = paramsIt == msg.end() ? kNoParams : *paramsIt;
  if (!params.is_null() && !params.is_object() && !params.is_array()) {
    if (hasId)
      sendError(replyId, rpc::kInvalidRequest, "Invalid request: \"params\" must be an object or an array");
    else
      OV_WARN("notification {} dropped: its params are neither an object nor an array",
              methodIt->get<std::string>());
    return;
  }
  const std::string& method = methodIt->get_ref<const std::string&>();
  if (hasId) dispatchRequest(replyId, method, params);
  else dispatchNotification(method, params);
}

void Endpoint::dispatchRequest(const Json& id, const std::string& method, const Json& params) {
  auto it = requests_.find(method);
  if (it == requests_.end()) {
    OV_DEBUG("unknown request {}", method);
    sendError(id, rpc::kMethodNotFound, "Unhandled method " + method);
    return;
  }
  // The dumped text keeps the number 1 and the string "1" apart.
  std::string key = id.dump();
  auto reply = std::make_shared<Responder>(out_, id, [this, key] {
    std::lock_guard lock(inFlightMutex_);
    inFlight_.erase(key);
  });
  {
    std::lock_guard lock(inFlightMutex_);
    // Entered before the handler runs, so a quick answer finds its entry to erase. The map does
    // not own the reply, which would otherwise keep the destructor from answering for it.
    inFlight_[key] = reply;
  }
  try {
    it->second(params, reply);
  } catch (...) {
    reply->fail(std::current_exception());
  }
}

void Endpoint::dispatchNotification(const std::string& method, const Json& params) {
  if (method == "$/cancelRequest") {
    cancel(params);
    return;
  }
  auto it = notifications_.find(method);
  if (it == notifications_.end()) {
    OV_DEBUG("notification {} ignored", method);
    return;
  }
  try {
    it->second(params);
  } catch (const std::exception& e) {
    OV_ERROR("notification {} failed: {}", method, e.what());
  } catch (...) {
    OV_ERROR("notification {} failed", method);
  }
}

void Endpoint::cancel(const Json& params) {
  if (!params.is_object() || !params.contains("id")) return;
  std::shared_ptr<Responder> reply;
  {
    std::lock_guard lock(inFlightMutex_);
    auto it = inFlight_.find(params["id"].dump());
    if (it != inFlight_.end()) reply = it->second.lock();
  }
  // Called after the lock is released, since claiming the reply runs the callback that takes
  // inFlightMutex_ again. If the handler answers later, claim() drops it.
  if (reply) reply->error(rpc::kRequestCancelled, "request cancelled");
}

void Endpoint::handleResponse(const Json& message) {
  std::function<void(ClientAnswer)> then;
  {
    std::lock_guard lock(pendingMutex_);
    auto it = pending_.find(message["id"].dump());
    if (it == pending_.end()) {
      OV_WARN("answer to no request of ours: id={}", printable(message["id"]));
      return;
    }
    then = std::move(it->second);
    pending_.erase(it);
  }
  ClientAnswer answer;
  auto err = message.find("error");
  if (err != message.end() && !err->is_null()) {
    answer.error = *err;
  } else {
    answer.ok = true;
    answer.result = message.value("result", Json(nullptr));
  }
  // Posted so that the callback does not run under pendingMutex_, and may itself call
  // sendRequest().
  executor_.post([then = std::move(then), answer = std::move(answer)]() mutable { then(std::move(answer)); });
}

void Endpoint::sendNotification(const std::string& method, Json params) {
  Json msg = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  out_->send(msg);
}

void Endpoint::sendRequest(const std::string& method, Json params, std::function<void(ClientAnswer)> then) {
  Json id;
  {
    std::lock_guard lock(pendingMutex_);
    id = nextId_++;
    // Registered before the message is sent, since the answer may arrive on the reading thread
    // before send() returns.
    pending_[id.dump()] = std::move(then);
  }
  Json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
  out_->send(msg);
}

}  // namespace orvalin::lsp
