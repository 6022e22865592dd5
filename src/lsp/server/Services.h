#pragma once
// The two seams between the server core and the documents: the compile
// service that initialize sets up and the reload command reloads, and the
// store of open documents that the text-document service asks. The core
// does the threading, logging and locking; these answer.
#include <mutex>
#include <optional>
#include <string>

#include "lsp/Endpoint.h"
#include "lsp/server/Params.h"

namespace orvalin::lsp {

class CompileService {
 public:
  virtual ~CompileService() = default;
  /// Records the workspace root and builds what compiles need. A failure
  /// fails the initialize request.
  virtual void createOrvalinCore(const std::string& rootUri) = 0;
  /// Loads the vehicle definitions again. The caller holds the compile lock.
  virtual void reloadBaseInfo() = 0;
};

/// Records the root only; there is nothing to reload, and before any
/// initialize the reload fails.
class RootOnlyCompileService final : public CompileService {
 public:
  void createOrvalinCore(const std::string& rootUri) override;
  void reloadBaseInfo() override;
  std::optional<std::string> rootUri() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> rootUri_;
};

/// The open documents. Notifications come on the reader thread; the request
/// operations are called with the compile lock held and answer none when
/// the URI has no entry.
class DocumentService {
 public:
  virtual ~DocumentService() = default;
  virtual void didOpen(const Json& params) = 0;
  virtual void didChange(const Json& params) = 0;
  virtual void didSave(const Json& params) = 0;
  virtual void didClose(const Json& params) = 0;
  /// The completion items (an array).
  virtual std::optional<Json> completion(const std::string& uri, const Json& params) = 0;
  /// A Hover or null.
  virtual std::optional<Json> hover(const std::string& uri, params::Position position) = 0;
  /// A Location or null.
  virtual std::optional<Json> definition(const std::string& uri, params::Position position) = 0;
  /// The root DocumentSymbol or null.
  virtual std::optional<Json> documentSymbol(const std::string& uri) = 0;
  /// The TextEdit replacing the whole document, or null.
  virtual std::optional<Json> formatting(const std::string& uri) = 0;
};

/// No document ever has an entry; the notifications change nothing.
class NoDocuments final : public DocumentService {
 public:
  void didOpen(const Json&) override {}
  void didChange(const Json&) override {}
  void didSave(const Json&) override {}
  void didClose(const Json&) override {}
  std::optional<Json> completion(const std::string&, const Json&) override { return std::nullopt; }
  std::optional<Json> hover(const std::string&, params::Position) override { return std::nullopt; }
  std::optional<Json> definition(const std::string&, params::Position) override { return std::nullopt; }
  std::optional<Json> documentSymbol(const std::string&) override { return std::nullopt; }
  std::optional<Json> formatting(const std::string&) override { return std::nullopt; }
};

}  // namespace orvalin::lsp
