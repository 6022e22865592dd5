/*
 * Keeps one handler per document URI and passes editor messages to it: opening or changing a
 * document compiles the text sent, while completion, hover, definition, symbols and formatting
 * query the handler found for the URI. Opening and changing take the compile lock themselves; the
 * query methods do not, so their caller must hold it for the pointer they look up to stay valid.
 */
#include "lsp/server/Documents.h"

#include "core/cutil/Logger.h"
#include "lsp/server/CompileLock.h"

namespace orvalin::lsp {

UriHandler* Documents::handler(const std::string& uri) {
  auto it = handlerByUri_.find(uri);
  return it == handlerByUri_.end() ? nullptr : it->second.get();
}

void Documents::didOpen(const Json& p) {
  const Json& item = params::objectField(params::object(p, "params"), "textDocument");
  std::string uri = params::stringField(item, "uri");
  std::string text = params::stringField(item, "text");
  int32_t version = params::intField(item, "version");
  OV_INFO("didOpen: uri={}", uri);
  auto lock = lockCompiles();
  // Assigning the slot destroys any earlier handler of this URI, which is why the lock is taken
  // before the map is touched.
  auto& slot = handlerByUri_[uri];
  slot = std::make_unique<UriHandler>(uri);
  slot->compile(std::move(text), version);
}

void Documents::didChange(const Json& p) {
  OV_TRACE("didChange: params={}", printable(p));
  const Json& obj = params::object(p, "params");
  const Json& id = params::objectField(obj, "textDocument");
  std::string uri = params::stringField(id, "uri");
  int32_t version = params::optIntField(id, "version").value_or(0);
  auto changes = obj.find("contentChanges");
  if (changes == obj.end() || !changes->is_array())
    throw InvalidParams("invalid params: \"contentChanges\" must be an array");
  if (changes->empty()) return;
  // Only the first change is read, and its text goes to the compile as it is, without applying a
  // range.
  std::string text = params::stringField(params::object((*changes)[0], "a content change"), "text");
  UriHandler* h = nullptr;
  {
    // Lookup and compile share one lock, since an open in between could destroy the handler that
    // `h` points to.
    auto lock = lockCompiles();
    h = handler(uri);
    if (h) {
      h->compile(std::move(text), version);
      return;
    }
  }
  OV_ERROR("unexpected: no uriHandler by uri={}", uri);
}

void Documents::didSave(const Json& p) { OV_INFO("didSave: params={}", printable(p)); }

void Documents::didClose(const Json& p) { OV_INFO("didClose: uri={}", params::documentUri(p)); }

std::optional<Json> Documents::completion(const std::string& uri, const Json& params) {
  UriHandler* h = handler(uri);
  // A URI that was never opened gives nullopt here and in the queries below; a closed one still
  // answers, its handler being kept.
  if (!h) return std::nullopt;
  return h->getCompletionItems(params);
}

std::optional<Json> Documents::hover(const std::string& uri, params::Position position) {
  UriHandler* h = handler(uri);
  if (!h) return std::nullopt;
  return h->getHover(position);
}

std::optional<Json> Documents::definition(const std::string& uri, params::Position position) {
  UriHandler* h = handler(uri);
  if (!h) return std::nullopt;
  return h->getLocation(position);
}

std::optional<Json> Documents::documentSymbol(const std::string& uri) {
  UriHandler* h = handler(uri);
  if (!h) return std::nullopt;
  return h->getDocumentSymbol();
}

std::optional<Json> Documents::formatting(const std::string& uri) {
  UriHandler* h = handler(uri);
  if (!h) return std::nullopt;
  return h->formatSource(formatter_);
}

}  // namespace orvalin::lsp
