#pragma once
// The open documents: one UriHandler per URI exactly as the editor sent it.
// An open replaces the entry, a close leaves it; nothing removes one.
#include <map>
#include <memory>
#include <string>

#include "lsp/server/Services.h"
#include "lsp/server/UriHandler.h"

namespace orvalin::lsp {

class Documents final : public DocumentService {
 public:
  void didOpen(const Json& params) override;
  void didChange(const Json& params) override;
  void didSave(const Json& params) override;
  void didClose(const Json& params) override;
  std::optional<Json> completion(const std::string& uri, const Json& params) override;
  std::optional<Json> hover(const std::string& uri, params::Position position) override;
  std::optional<Json> definition(const std::string& uri, params::Position position) override;
  std::optional<Json> documentSymbol(const std::string& uri) override;
  std::optional<Json> formatting(const std::string& uri) override;

  /// The canonical layout formatting applies; until one is set, formatting
  /// gives no edit.
  void setFormatter(Formatter formatter) { formatter_ = std::move(formatter); }

  /// The handler of `uri`, or null. The caller holds the compile lock.
  UriHandler* handler(const std::string& uri);

 private:
  std::map<std::string, std::unique_ptr<UriHandler>> handlerByUri_;
  Formatter formatter_;
};

}  // namespace orvalin::lsp
