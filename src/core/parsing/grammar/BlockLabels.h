#pragma once
// Completion labels that carry the name of the enclosing block's subject.
//
// Inside a behavior block the setting names are labelled
// "<:settingIdentifier:" + the behavior's identifier, inside an insert block
// the redefined arguments "<:lhsInInsert:" + the file name. The name is only
// known once the statement's head has parsed, but the grammar's rules are
// built once. So a block is parsed under `withBlockName`, which makes the name
// the current block name of the parse for the time the block runs, and
// `nameLabelled` reads it when its element fails.
//
// Labels only matter in the verbose re-run of a failure: a quiet run never
// looks at them. In that re-run the engine keeps pointers to the label nodes
// until it renders them, so a failed `nameLabelled` element reports a label
// node taken from a process-wide intern table (one small node per distinct
// label text, made only by re-runs of failed parses).
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/parsing/peg/Peg.h"

namespace orvalin::parser::blockLabels {

/// The name of the block being parsed in `c` ("" outside any block).
const std::string& currentName(const peg::Ctx& c);

namespace detail {

using peg::Ctx;
using peg::detail::Node;
using peg::detail::NodeBase;

/// The interned node whose description is `label`.
const NodeBase* labelNode(const std::string& label);

/// Makes `name` the current block name until destroyed; exception-safe, since
/// the engine unwinds a parse that exceeds its nesting bound.
class ScopedName {
 public:
  ScopedName(const Ctx& c, std::string name);
  ~ScopedName();
  ScopedName(const ScopedName&) = delete;
  ScopedName& operator=(const ScopedName&) = delete;

 private:
  std::string& current_;
  std::string saved_;
};

template <class H, class B, class R, class NameFn, class BuildFn> struct WithBlockNameNode final : Node<R> {
  peg::P<H> head;
  peg::P<B> block;
  NameFn nameOf;
  BuildFn build;
  WithBlockNameNode(peg::P<H> h, peg::P<B> b, NameFn n, BuildFn f)
      : head(std::move(h)), block(std::move(b)), nameOf(std::move(n)), build(std::move(f)) {}

  bool run(Ctx& c, R* out) const override {
    H h{};
    if (!head.node()->run(c, &h)) return false;
    B b{};
    {
      ScopedName scope(c, nameOf(h));
      if (!block.node()->run(c, &b)) return false;
    }
    if (out != nullptr) {
      *out = build(std::move(h), std::move(b), c);
    } else {
      build(std::move(h), std::move(b), c);  // keeps the side effects of a value-less run
    }
    return true;
  }
  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    peg::detail::describeChild(head.node(), out, depth, compound);
  }
  // What it does first is what its head does first.
  peg::detail::First first(peg::detail::FirstWalk& w) const override {
    peg::detail::First f = head.node()->first(w);
    if (w.whole) f.levels = std::max(f.levels, block.node()->first(w).levels);
    return f.empty ? peg::detail::First::unknown() : f;
  }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return head.node()->leadingWords(out);
  }
};

template <class T> struct NameLabelledNode final : Node<T> {
  peg::P<T> item;
  std::string prefix;
  NameLabelledNode(peg::P<T> i, std::string p) : item(std::move(i)), prefix(std::move(p)) {}

  // The engine's opaque label, its text completed by the current block name.
  bool run(Ctx& c, T* out) const override {
    const peg::detail::LabelMark m = peg::detail::labelMark(c);
    const bool ok = item.node()->run(c, out);
    const NodeBase* label = !ok && c.v != nullptr ? labelNode(prefix + currentName(c)) : nullptr;
    return peg::detail::endLabelled(c, m, ok, label);
  }
  peg::detail::First first(peg::detail::FirstWalk& w) const override { return item.node()->first(w); }
  // Rendered once the re-run is over, outside every block.
  void describe(std::string& out, peg::detail::Depth, bool&) const override { out += prefix; }
};

}  // namespace detail

/// Runs `head`, then `block` with nameOf(head value) as the current block name,
/// and yields build(head value, block value, ctx).
template <class H, class B, class NameFn, class BuildFn>
auto withBlockName(peg::P<H> head, peg::P<B> block, NameFn nameOf, BuildFn build) {
  using R = std::invoke_result_t<BuildFn&, H&&, B&&, peg::Ctx&>;
  return peg::P<R>(std::make_shared<detail::WithBlockNameNode<H, B, R, NameFn, BuildFn>>(
      std::move(head), std::move(block), std::move(nameOf), std::move(build)));
}

/// `item` under the opaque label `prefix` + the current block name.
template <class T> peg::P<T> nameLabelled(peg::P<T> item, std::string prefix) {
  return peg::P<T>(std::make_shared<detail::NameLabelledNode<T>>(std::move(item), std::move(prefix)));
}

}  // namespace orvalin::parser::blockLabels
