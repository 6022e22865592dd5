#pragma once
// Mission XML back into Orvalin source, for the documentation pages: every
// node of the XML becomes one item, and each item writes its Orvalin text.
// XML that our compiler wrote comes back as source that compiles to the same
// XML; other XML is written in a readable fallback form and never refused,
// unless it is not well-formed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/info/KelvaneDef.h"

namespace orvalin::info {
class KelvaneDefs;
}

namespace orvalin::xml::simple {

/// One node of the mission XML as the converter sees it. Its texts and its
/// children live in the XmlTree that holds it.
struct XNode {
  enum class Kind : uint8_t { Element, Text, Comment, PI };
  Kind kind = Kind::Element;
  std::optional<std::string_view> prefix;  ///< elements only: the part of the tag before ":"
  std::string_view label;                  ///< local name, or "#PCDATA", "#REM", "#PI"
  std::span<const std::pair<std::string_view, std::string_view>> attrs;  ///< decoded values
  std::span<const XNode> children;
  std::string_view value;  ///< a text node's characters, a comment's text, a PI's content

  /// For an element all character data below it; for a text node its own.
  std::string text() const;
};

/// The storage of a read document: its nodes, each node's children side by
/// side, and their texts, in large blocks; names are kept once each.
class XmlTree {
 public:
  XmlTree() = default;
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;

  /// `n` nodes side by side.
  XNode* nodes(size_t n);
  std::pair<std::string_view, std::string_view>* attrs(size_t n);
  /// A copy of `s` that lives as long as the tree.
  std::string_view text(std::string_view s);
  /// The one copy of a name.
  std::string_view name(std::string_view s);

 private:
  void* allocate(size_t bytes, size_t align);
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t used_ = 0;
  size_t capacity_ = 0;
  std::set<std::string, std::less<>> names_;
};

/// The refusal of a document whose type declaration declares entities (none
/// is ever expanded), or none.
std::optional<std::string> declarationProblem(std::string_view xml);

/// A document whose elements nest deeper than this is refused.
inline constexpr int kMaxXmlDepth = 200;

/// Reads `xml` into the converter's tree: white space kept, every predefined
/// or character reference in content a text node of its own, CDATA as text,
/// comments and processing instructions inside the root kept, nothing outside
/// the root. No external entity or document type is ever read. Returns the
/// root element and the tree that holds it, or the problem text when the text
/// cannot be read.
struct ReadResult {
  std::unique_ptr<XmlTree> tree;
  const XNode* root = nullptr;
  std::string problem;
};
ReadResult readXml(std::string_view xml);

class Xml2Orvalin;
class Items;

/// The Orvalin text of one XML node and everything below it.
class Item {
 public:
  Item(Items& items, std::vector<const XNode*> comments, const XNode& node);
  virtual ~Item() = default;

  virtual std::string orvalinString(bool first, bool second) const;
  virtual bool firstDefault() const { return false; }
  virtual bool secondDefault() const { return false; }
  /// orvalinString with this item's own defaults.
  /// Items do not change once built, so the text is made once; once it is,
  /// the sub-items it was made of are dropped (and made again if asked for),
  /// so that the items hold about one copy of the text, not one per level.
  const std::string& render() const {
    if (!rendered_) {
      rendered_ = orvalinString(firstDefault(), secondDefault());
      dropSubItems();
    }
    return *rendered_;
  }
  /// Items have no generic text form.
  [[noreturn]] std::string toString() const;

  void addSubItem(std::unique_ptr<Item> item) const { subItems.push_back(std::move(item)); }
  std::string idStr() const;
  std::string nameStr() const;
  std::string itemsStr(const std::vector<const Item*>& items) const;
  static bool isRunInGroupChoice(const Item& item);

  std::string doExpression(const std::vector<const Item*>& items) const;
  std::string doComments() const;
  static std::string doComment(const XNode& node);

  std::vector<const XNode*> comments;
  const XNode& node;
  /// Made by subs() from the node's children after the leading comments.
  mutable std::vector<std::unique_ptr<Item>> subItems;

  std::string_view label() const { return node.label; }
  bool hasPrefix(std::string_view p) const { return node.prefix && *node.prefix == p; }
  std::vector<const Item*> subs() const;
  /// The value of an attribute of the element, references resolved.
  std::optional<std::string> attr(std::string_view name) const;
  /// Drops the sub-items; subs() makes them again.
  void dropSubItems() const;
  /// Whether this item writes an operator between operands.
  bool isOperator() const { return operatorLevel().has_value(); }

 protected:
  Items& items_;

  /// An operand text and the binding of its loosest top-level operator
  /// (kAtom when it has none).
  struct Operand {
    std::string text;
    int level;
  };
  /// The operands of `items` in one text, not yet indented.
  Operand expression(const std::vector<const Item*>& items) const;

 private:
  /// The operator this item writes in an operand list, when it is one.
  std::optional<int> operatorLevel() const;

  std::string behaviorString() const;
  std::string syslogString() const;
  std::string sendDataString() const;
  std::string assignString() const;
  std::string settingString(bool first) const;
  std::string timeoutString() const;
  std::string insertString() const;
  std::optional<std::string> shortSetting() const;

  /// The operand text of the sub-items, made once.
  const Operand& subExpression() const;

  mutable bool subItemsMade_ = false;
  mutable std::optional<std::string> rendered_;
  mutable std::unique_ptr<Operand> subExpression_;
};

class MissionItem final : public Item {
 public:
  using Item::Item;
  std::string orvalinString(bool first, bool second) const override;
  bool firstDefault() const override { return true; }
};

class DefineArgItem final : public Item {
 public:
  using Item::Item;
  std::string orvalinString(bool first, bool second) const override;
};

class DescriptionItem final : public Item {
 public:
  using Item::Item;
  std::string orvalinString(bool first, bool second) const override;
};

/// The converter's tables and text helpers, shared by its items.
class Items {
 public:
  explicit Items(Xml2Orvalin& converter) : converter(converter) {}
  Xml2Orvalin& converter;
  static const std::map<std::string, std::string, std::less<>>& opMap();
  static std::string fixId(std::string_view id);
};

/// One text with the indentation helpers of the renderings.
struct RichString {
  std::string s;
  explicit RichString(std::string text) : s(std::move(text)) {}
  /// Every line after the first two blanks in, no line ending in white space.
  std::string indent() const;
  /// indent() with the first line indented too; empty stays empty.
  std::string preIndent() const;
  static std::string trimEnd(std::string_view line);
};

/// The outcome of one conversion: the source text or the problem text.
struct Xml2OrvalinResult {
  bool ok = false;
  std::string text;  ///< the source when ok, else the problem
};

class Xml2Orvalin {
 public:
  /// Over the vehicle definitions of a knowledge base (a facade's
  /// kelvaneDefs()); loads them when needed.
  explicit Xml2Orvalin(info::KelvaneDefs& defs);
  /// Over a given set of definitions (tests, tools).
  explicit Xml2Orvalin(const std::vector<info::KelvaneDef>& defs);

  Xml2OrvalinResult apply(std::string_view xml);
  std::unique_ptr<Item> build(const XNode& node);
  std::unique_ptr<Item> createItem(std::vector<const XNode*> comments, const XNode& node);
  bool isBehavior(const std::optional<std::string_view>& prefix, std::string_view label) const;

  std::vector<info::KelvaneDef> behaviorKelvaneDefs;
  std::set<std::string, std::less<>> nonBehaviorPrefixes;

 private:
  void take(const std::vector<info::KelvaneDef>& defs);
  /// The text of the root's item tree, before the trimming.
  std::string rendered(const XNode& root);
  std::unique_ptr<Items> items_;
  /// The ids of behaviorKelvaneDefs by prefix, for the lookup of every element.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> behaviorIds_;
};

}  // namespace orvalin::xml::simple
