#pragma once
// What kind of name completion should offer, read off the expected labels of
// a failed compile. The grammar puts opaque labels ("<:unit",
// "<:settingIdentifier:" + behavior, ...) where a name from outside the
// source stands; a fixed, ordered list of builders recognises them. The
// builder order decides, not the order of the labels: the first builder that
// accepts any label of the list wins.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalin::lsp {

struct Priority {
  // The kinds in the order the builders produce them; None has no builder.
  enum class Kind {
    Severity,
    Service,
    ServiceName,
    Strategy,
    StrategyName,
    BehaviorId,
    SettingIdentifier,  ///< arg: the behavior identifier
    OutputArgRhs,       ///< arg: the behavior identifier
    Filename4insert,
    LhsInInsert,  ///< arg: the inserted file's name as written
    Unit,
    None,
  };

  Kind kind = Kind::None;
  /// The behavior or inserted file of the three kinds that carry one; empty
  /// for the others.
  std::string arg;

  bool operator==(const Priority& o) const = default;
  /// Severity, SettingIdentifier(Pilot:Ascend), ...
  std::string toString() const;
};

/// One recognised label family. `build` is only called with a label that
/// `cond` accepts.
class PriorityBuilder {
 public:
  virtual ~PriorityBuilder() = default;
  virtual Priority build(std::string_view label) const = 0;
  virtual bool cond(std::string_view label) const = 0;

  /// The eleven builders in the order `get` tries them; made once.
  static const std::vector<const PriorityBuilder*>& builders();

  /// The priority of the list and the labels that remain once every label
  /// the deciding builder accepts is taken out (order and repeats kept).
  /// No builder accepting any label gives (None, the whole list).
  static std::pair<Priority, std::vector<std::string>> get(const std::vector<std::string>& expectedList);
};

}  // namespace orvalin::lsp
