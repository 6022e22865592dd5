#pragma once
// What the header scanner yields for one component interface header: the
// header's namespaces (one per component), or, for a header without any
// namespace, its bare element declarations (which an include splices into
// the including namespace).
#include <memory>
#include <string>
#include <vector>

#include "core/info/skarvo/ElementURI.h"

namespace orvalin::info {

/// One namespace block of a header: one component.
struct Namespace {
  std::string name;  ///< the value of the namespace's NAME constant
  std::vector<ElementURI> elementUris;
  bool operator==(const Namespace&) const = default;
  ORVALIN_FIELDS(Namespace, name, elementUris)
};

/// The sealed family of one header's result, told apart by kind.
class HeaderTopLevel {
 public:
  enum class Kind { NamespaceSeq, ElementUriSeq };
  virtual ~HeaderTopLevel() = default;
  Kind kind() const { return kind_; }

 protected:
  explicit HeaderTopLevel(Kind kind) : kind_(kind) {}

 private:
  Kind kind_;
};

struct NamespaceSeq final : HeaderTopLevel {
  explicit NamespaceSeq(std::vector<Namespace> s = {})
      : HeaderTopLevel(Kind::NamespaceSeq), seq(std::move(s)) {}
  std::vector<Namespace> seq;
};

struct ElementUriSeq final : HeaderTopLevel {
  explicit ElementUriSeq(std::vector<ElementURI> s = {})
      : HeaderTopLevel(Kind::ElementUriSeq), seq(std::move(s)) {}
  std::vector<ElementURI> seq;
};

using HeaderTopLevelPtr = std::shared_ptr<const HeaderTopLevel>;

}  // namespace orvalin::info
