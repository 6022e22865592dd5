#pragma once
// The element-URI table of one knowledge base: scanned from the interface
// headers when the application directory has a Source directory, else read
// from the packaged json/_elementUris.json through the resource provider.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/info/common/QID.h"
#include "core/info/skarvo/ElementURI.h"
#include "core/info/skarvo/HeaderTopLevel.h"
#include "core/session/BaseResources.h"

namespace orvalin::info {

class ElementUriMan {
 public:
  ElementUriMan(std::shared_ptr<const core::BaseResources> baseResources, std::string resourcePath);

  /// The whole table (loaded on first use). The snapshot stays valid and
  /// unchanged across reloads.
  std::shared_ptr<const ElementUriTable> allNamespaces();
  /// Loads the table again from its source and swaps it in.
  void loadElementUris();
  /// The element `qid` denotes: directory key = prefix lower-cased + "Module/",
  /// id = component "." element (both exact).
  std::optional<ElementURI> getElementURI(const QID& qid);

  /// False when the load reported an error: there is then no table (not an
  /// empty one), and lookups find nothing until the next loadElementUris.
  bool hasTable();

  /// The packaged table through the provider; none, after an "Error:" line
  /// saying why, when the resource cannot be read or does not decode.
  std::optional<ElementUriTable> loadJson();

  /// The scanner's results for the headers below `sourceDir`.
  static std::map<std::string, std::vector<HeaderTopLevelPtr>> parseHeaders(const std::string& sourceDir);
  /// parseHeaders reshaped into the table: every directory key, each with the
  /// namespaces of its headers (a later namespace replaces an earlier one of
  /// the same name); headers without namespace are dropped.
  static ElementUriTable allNamespacesByParsingHeaders(const std::string& sourceDir);

 private:
  std::shared_ptr<const ElementUriTable> doLoad();

  std::shared_ptr<const core::BaseResources> baseResources_;
  std::string resourcePath_;
  std::mutex mutex_;
  std::shared_ptr<const ElementUriTable> table_;
  bool present_ = false;  // whether the last load gave a table
};

/// Lower-cases a module name for directory keys (Unicode simple case mapping,
/// independent of the process locale).
std::string lowerCaseKey(std::string_view s);

}  // namespace orvalin::info
