#include "core/parsing/grammar/BlockLabels.h"

#include <map>
#include <memory>
#include <mutex>

namespace orvalin::parser::blockLabels {

namespace {

/// The parse's current block name.
struct BlockName {
  std::string text;
};

struct LabelOnly final : peg::detail::NodeBase {
  std::string label;
  explicit LabelOnly(std::string l) : label(std::move(l)) {}
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += label; }
};

}  // namespace

const std::string& currentName(const peg::Ctx& c) { return c.local<BlockName>().text; }

namespace detail {

const NodeBase* labelNode(const std::string& label) {
  // Never freed: a traced failure may render the node after the block that
  // made it is done. Only failed parses' re-runs add to it.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<LabelOnly>, std::less<>> table;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = table.find(label);
  if (it == table.end()) it = table.emplace(label, std::make_unique<LabelOnly>(label)).first;
  return it->second.get();
}

ScopedName::ScopedName(const Ctx& c, std::string name)
    : current_(c.local<BlockName>().text), saved_(std::move(current_)) {
  current_ = std::move(name);
}
ScopedName::~ScopedName() { current_ = std::move(saved_); }

}  // namespace detail
}  // namespace orvalin::parser::blockLabels
