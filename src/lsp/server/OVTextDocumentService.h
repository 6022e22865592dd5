#pragma once
// The textDocument/... messages: notifications and formatting run on the
// reader thread; completion, hover, definition, document symbols and
// signature help answer from a pool task; the requests the server does not
// implement fail with "an implementation is missing". Every look at the
// documents holds the compile lock.
#include <memory>

#include "lsp/Endpoint.h"
#include "lsp/server/Services.h"

namespace orvalin::lsp {

class OVTextDocumentService {
 public:
  OVTextDocumentService(Executor& pool, std::shared_ptr<DocumentService> documents)
      : pool_(pool), documents_(std::move(documents)) {}
  void registerWith(Endpoint& endpoint);

  DocumentService& documents() { return *documents_; }

 private:
  Executor& pool_;
  std::shared_ptr<DocumentService> documents_;
};

}  // namespace orvalin::lsp
