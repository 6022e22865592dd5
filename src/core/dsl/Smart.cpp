/*
 * Renders annotations as hover Markdown and gives them ranges, hashes, printed forms and equality.
 * By default getMarkdown puts markdownPreamble above the source text that sir() covers, so a
 * record either supplies a preamble and a range or replaces getMarkdown altogether. Whatever reads
 * the source needs the annotation attached first; getOrvalinSource throws otherwise. Constructors
 * reject null handles, which lets the later methods dereference them unchecked. The SmartFields
 * templates derive hash, text and comparison from each record's fields() tuple, while
 * SmartDefineArg writes these three by hand.
 */
#include "core/dsl/Smart.h"
#include "core/cutil/FastHash.h"

#include <mutex>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/dsl/DocLinks.h"
#include "core/dsl/TreeText.h"
#include "core/info/BaseInfo.h"
#include "core/info/ComponentMan.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/pprint/Describe.h"

namespace orvalin::dsl {

namespace {

constexpr std::string_view kOpenFence = "```orvalin";
constexpr std::string_view kCloseFence = "```";
// Its own line breaks add to those that lines() puts between pieces, leaving an empty line on both
// sides. Without the one above, Markdown would read "---" as the underline of a heading made from
// the preceding text.
constexpr std::string_view kRule = "\n---\n";

/// The pieces joined by "\n".
std::string lines(std::initializer_list<std::string_view> pieces) {
  // The pieces are views, so strings built in the argument list must last until the call returns,
  // which temporaries of the calling expression do. A flag marks the first piece because testing
  // out for emptiness would lose the break after an empty one: "" and "a" give a line break, then
  // "a".
  std::string out;
  bool first = true;
  for (std::string_view p : pieces) {
    if (!first) out += '\n';
    out += p;
    first = false;
  }
  return out;
}

std::string backquoted(std::string_view s) { return "`" + std::string(s) + "`"; }

std::string codeBlock(std::string_view s) { return lines({kOpenFence, s, kCloseFence}); }

/// "^.*\." replaced once: everything up to and including the last "." of the
/// first line ("." matches no line break).
std::string afterLastDot(std::string_view s) {
  // For "a.b.c" the last dot is at 3 and "c" remains. Dots after a line break do not count, so
  // "ab\nc.d" comes back whole, and "a.b\nc" gives "b\nc".
  const std::string_view firstLine = s.substr(0, s.find_first_of("\n\r"));
  const size_t d = firstLine.rfind('.');
  if (d == std::string_view::npos) return std::string(s);
  return std::string(s.substr(d + 1));
}

std::string optText(const std::optional<std::string>& s) {
  return s ? "Some(" + *s + ")" : std::string("None");
}

size_t hashText(std::string_view s) { return std::hash<std::string_view>()(s); }

// An absent text hashes to a fixed number. A clash with some text's hash does no harm, since
// equality compares the optionals themselves.
size_t hashOpt(const std::optional<std::string>& s) { return s ? hashText(*s) : 0x3; }

/// The keyword documentation table, fetched once per process.
const info::KelvaneMeta& keywordTable() {
  static std::once_flag once;
  static const info::KelvaneMeta* table = nullptr;
  // Threads that arrive during the fetch wait for it to finish. If the fetch throws, the flag
  // stays unset and the next call tries again.
  std::call_once(once, [] {
    table = &info::BaseInfo::getKelvaneMeta();
    OV_DEBUG("tm={}", pprint::textOf(*table));
  });
  return *table;
}

// What SmartFields does with each kind of field: a handle stands for the
// value behind it; a covered node prints as its node.
template <class F> const auto& valueOf(const F& f) {
  // Chosen by whether the field's target has a hash() method: a node handle or symbol entry is
  // dereferenced, so two handles to equal values compare equal. An optional string fails the test,
  // as std::string has no such method, and is passed through as it is.
  if constexpr (requires { f->hash(); }) return *f;
  else return f;
}
template <class V> size_t fieldHash(const V& v) {
  if constexpr (std::is_same_v<V, std::optional<std::string>>) return hashOpt(v);
  else return v.hash();
}
template <class V> std::string fieldText(const V& v) {
  if constexpr (std::is_same_v<V, std::optional<std::string>>) return optText(v);
  else if constexpr (std::is_same_v<V, CoveredNode>) return v.node().toString();
  else return v.toString();
}

}  // namespace

// ---- the interface ----------------------------------------------------------

std::string_view Smart::kindName() const {
  // No default case, so a compiler can warn about a kind that is missing here. The names also open
  // the printed form that SmartFields builds.
  switch (kind()) {
    case Kind::Keyword:
      return "SmartKeyword";
    case Kind::MissionElem:
      return "SmartMissionElem";
    case Kind::Behavior:
      return "SmartBehavior";
    case Kind::BehaviorSetting:
      return "SmartBehaviorSetting";
    case Kind::DefineArg:
      return "SmartDefineArg";
    case Kind::WithDefinition:
      return "SmartWithDefinition";
    case Kind::ExternalDef:
      return "SmartExternalDef";
    case Kind::Insert:
      return "SmartInsert";
    case Kind::Unit:
      return "SmartUnit";
    case Kind::Base:
      return "SmartBase";
    case Kind::Terminal:
      return "SmartTerminal";
  }
  return "Smart";
}

std::string Smart::getMarkdown() const { return defaultMarkdown(); }

// An annotation without a node gets an empty range, which no position lookup can hit;
// SmartDefineArg, whose node is null, overrides this with stored offsets.
SourceIndexRange Smart::sir() const {
  const ast::AstNode* n = astNode();
  if (!n) return {0, 0};
  return {n->index(), n->indexLim()};
}

std::string Smart::getSourceChunk(const core::SourceText& text) const {
  const SourceIndexRange r = sir();
  // Limits the range to the text before cutting: a range of -3 to 5 over 4 units becomes 0 to 4.
  // An empty or reversed range yields an empty string.
  const int32_t b = std::max(r.index, 0);
  const int32_t e = std::min(r.indexLim, text.size16());
  if (b >= e) return {};
  return text.substr16(b, e);
}

const SourceContent& Smart::getOrvalinSource() const {
  if (!source_) throw std::logic_error("requirement failed: annotation not attached to a source");
  return *source_;
}

// With neither a preamble nor any covered text the result is empty; an empty chunk leaves out the
// code block rather than showing empty fences.
std::string Smart::defaultMarkdown() const {
  const std::string chunk = getSourceChunk(getOrvalinSource().sourceText());
  std::string out;
  if (const auto pre = markdownPreamble()) out += *pre + "\n";
  if (!chunk.empty()) out += codeBlock(chunk);
  return out;
}

// ---- CoveredNode ------------------------------------------------------------

CoveredNode::CoveredNode(ast::Ptr<ast::AstNode> node) : node_(std::move(node)) {
  if (!node_) throw std::logic_error("requirement failed: annotation of no node");
}
// Copies the token and leaves node_ null. One of the two members is set by construction, and
// node() tests the token first.
CoveredNode::CoveredNode(const ast::Terminal& token) : token_(token) {}

const ast::AstNode& CoveredNode::node() const {
  if (token_) return *token_;
  return *node_;
}

// Compares the nodes themselves, so it makes no difference whether either side holds a token or a
// tree node.
bool CoveredNode::operator==(const CoveredNode& o) const { return node() == o.node(); }
size_t CoveredNode::hash() const { return node().hash(); }

// ---- SmartKeyword -------------------------------------------------------------

SmartKeyword::SmartKeyword(ast::Terminal kw_) : kw(std::move(kw_)) {}

std::string SmartKeyword::getMarkdown() const {
  const std::string written = tree::lexemeStr(kw);
  // Both sides of the lookup are converted to the same key form, while the code block keeps the
  // spelling used in the source.
  const std::string key = info::lowerCaseKey(written);
  std::string doc = "(TODO: brief description of this construct)";
  for (const info::KeywordDoc& row : keywordTable().keywordDocs) {
    if (info::lowerCaseKey(row.keyword) == key) {
      // The first matching row wins. Without a match the placeholder text stays, and the hover
      // still has its code block and link.
      doc = row.doc;
      break;
    }
  }
  return lines({kOpenFence, written, kCloseFence, doc, kRule, "More info: <" + DocLinks::keyword(key) + ">"});
}

// ---- SmartMissionElem ---------------------------------------------------------

SmartMissionElem::SmartMissionElem(ast::Ptr<ast::MissionElem> e) : missionElem(std::move(e)) {
  if (!missionElem) throw std::logic_error("requirement failed: SmartMissionElem of no element");
}

// Narrower than the whole element: the default code block shows the header without the body, and a
// position inside the body does not hit this annotation. An aggregate without a name shrinks to
// its keyword.
SourceIndexRange SmartMissionElem::sir() const {
  const int32_t b = missionElem->kw.index();
  if (const auto* m = ast::as<ast::MissionType>(&*missionElem)) return {b, m->gid.indexLim()};
  if (const auto* a = ast::as<ast::AggregateType>(&*missionElem))
    return {b, a->gid ? a->gid->indexLim() : a->kw.indexLim()};
  return {b, missionElem->kw.indexLim()};
}

std::optional<std::string> SmartMissionElem::markdownPreamble() const {
  const bool isMission = ast::isa<ast::MissionType>(missionElem);
  // An absent argument or output list counts as 0, the same as an empty one.
  const auto count = [](const std::optional<ast::Ptr<ast::DefineArgs>>& d) {
    return std::to_string(d ? (*d)->args.size() : 0);
  };
  return lines({isMission ? "Mission" : "Aggregate",
                "- File: " + backquoted(getOrvalinSource().relativeUri()),
                "- Arguments: " + count(missionElem->defineArgs),
                "- Output variables: " + count(missionElem->defineOutput), kRule});
}

// ---- SmartBehavior ------------------------------------------------------------

SmartBehavior::SmartBehavior(ast::Ptr<ast::Behavior> b) : behavior(std::move(b)) {
  if (!behavior) throw std::logic_error("requirement failed: SmartBehavior of no behavior");
}

// Stops at the behavior id, so the block's contents are neither shown in the hover nor covered by
// this annotation.
SourceIndexRange SmartBehavior::sir() const { return {behavior->kw.index(), behavior->gid.indexLim()}; }

std::optional<std::string> SmartBehavior::markdownPreamble() const {
  return lines({"Invoked " + behavior->what, "- File: " + getOrvalinSource().relativeUri(),
                "- Settings: " + std::to_string(behavior->block->settings.size()), kRule,
                "More info: <" + DocLinks::behavior(tree::lexeme(behavior->gid)) + ">"});
}

// ---- SmartBehaviorSetting -------------------------------------------------------

SmartBehaviorSetting::SmartBehaviorSetting(ast::Ptr<ast::Behavior> b, ast::Ptr<ast::IdExpression> id)
    : behavior(std::move(b)), idExpression(std::move(id)) {
  if (!behavior || !idExpression)
    throw std::logic_error("requirement failed: SmartBehaviorSetting of no behavior or name");
}

SourceIndexRange SmartBehaviorSetting::sir() const {
  return {idExpression->index(), idExpression->indexLim()};
}

std::optional<std::string> SmartBehaviorSetting::markdownPreamble() const {
  // For a dotted name only the last part is looked up: "a.b" searches for "b".
  const std::string setting = afterLastDot(idExpression->id);
  const std::string behaviorId = tree::lexemeStr(behavior->gid);
  // Stays null when the behavior is unresolved or has no element of that name; the text then falls
  // back to the type "setting", an empty description and "(no unit)".
  const info::ElementURI* element = nullptr;
  if (behavior->resolvedBehavior) {
    for (const info::ElementURI& e : behavior->resolvedBehavior->elementUris())
      if (e.name == setting) {
        element = &e;
        break;
      }
  }
  return lines({backquoted(setting) + ": " + backquoted(element ? element->elementType : "setting") + " in " +
                    behavior->what + " " + backquoted(behaviorId),
                kRule, element && element->description ? *element->description : std::string(), kRule,
                "Unit: " + (element ? element->unitId : std::string("(no unit)")), kRule,
                "More info: <" + DocLinks::behaviorSetting(behaviorId, setting) + ">"});
}

// ---- SmartDefineArg -------------------------------------------------------------

SmartDefineArg::SmartDefineArg(const ast::DefineArgType& d, bool isOutput_,
                               std::optional<std::string> preamble_)
    : name(d.id),
      isOutput(isOutput_),
      preamble(std::move(preamble_)),
      index(d.index()),
      valueIndexLim(d.expression->indexLim()),
      indexLim(d.indexLim()),
      description(d.description ? std::optional<std::string>(tree::lexemeStr(*d.description))
                                : std::nullopt) {}

// Shows the definition and its description separately. With index 10, valueIndexLim 25 and
// indexLim 40, the code block holds offsets 10 to 25, while sir() covers 10 to 40, so hovering
// over the description works too.
std::string SmartDefineArg::getMarkdown() const {
  const SourceContent& src = getOrvalinSource();
  const core::SourceText& st = src.sourceText();
  const int32_t b = std::max(index, 0);
  const int32_t e = std::min(valueIndexLim, st.size16());
  const std::string definition = b < e ? st.substr16(b, e) : std::string();
  // The preamble follows the word "Output" or "Argument" directly, so it must bring its own
  // separator.
  std::string out =
      lines({"- " + std::string(isOutput ? "Output" : "Argument") + preamble.value_or(""),
             "- File: " + backquoted(src.relativeUri()), kRule, kOpenFence, definition, kCloseFence});
  if (description) {
    // The stored token still has its quotes, which must go before formatting. A description that
    // formats to nothing adds no rule either.
    const std::string formatted = cutil::formatFreeContents(cutil::unquoteTriple(*description));
    if (!formatted.empty()) out += "\n---\n\n" + formatted;
  }
  return out;
}

// Folds the same seven fields that sameFields compares, so equal annotations hash alike. toString
// prints just five of them, so two unequal definitions can print the same.
size_t SmartDefineArg::hash() const {
  size_t h = hashText(name);
  h = cutil::hashCombine(h, isOutput ? 1 : 2);
  h = cutil::hashCombine(h, hashOpt(preamble));
  h = cutil::hashCombine(h, size_t(index));
  h = cutil::hashCombine(h, size_t(valueIndexLim));
  h = cutil::hashCombine(h, size_t(indexLim));
  return cutil::hashCombine(h, hashOpt(description));
}
std::string SmartDefineArg::toString() const {
  return "SmartDefineArg(" + name + "," + std::to_string(index) + "," + std::to_string(indexLim) + "," +
         (isOutput ? "true" : "false") + "," + optText(preamble) + ")";
}
bool SmartDefineArg::sameFields(const Smart& o) const {
  // The cast is valid only if o really is a SmartDefineArg; the caller must have established that
  // beforehand.
  const auto& x = static_cast<const SmartDefineArg&>(o);
  return name == x.name && isOutput == x.isOutput && preamble == x.preamble && index == x.index &&
         valueIndexLim == x.valueIndexLim && indexLim == x.indexLim && description == x.description;
}

// ---- SmartWithDefinition ----------------------------------------------------------

SmartWithDefinition::SmartWithDefinition(CoveredNode n, SymbolEntryPtr def)
    : node(std::move(n)), definitionSymbolEntry(std::move(def)) {
  if (!definitionSymbolEntry)
    throw std::logic_error("requirement failed: SmartWithDefinition without symbol");
}

std::string SmartWithDefinition::getMarkdown() const {
  // The definition renders itself from its own source, which may differ from the one holding this
  // use, so it must be attached as well. Without a definition annotation the covered text is
  // returned without fences.
  if (definitionSymbolEntry->smartDefinition) return definitionSymbolEntry->smartDefinition->getMarkdown();
  return getSourceChunk(getOrvalinSource().sourceText());
}

// ---- SmartExternalDef ----------------------------------------------------------------

SmartExternalDef::SmartExternalDef(ast::Ptr<ast::IdExpression> id, QID q)
    : idExpr(std::move(id)), qid(std::move(q)) {
  if (!idExpr) throw std::logic_error("requirement failed: SmartExternalDef of no identifier");
}

std::string SmartExternalDef::getMarkdown() const {
  return lines({kOpenFence, idExpr->fullId(), kCloseFence, getDoc()});
}

// Three outcomes: no prefix gives an empty string, the prefix "Universal" gives just a link, and
// any other prefix goes to the element lookup in getDocPrefix.
std::string SmartExternalDef::getDoc() const {
  if (!idExpr->ps) return {};
  if ((*idExpr->ps)->prefix == "Universal")
    return lines({kRule, "More info: <" + DocLinks::universal(idExpr->simpleId()) + ">"});
  return getDocPrefix();
}

std::string SmartExternalDef::getDocPrefix() const {
  // Held by value, because the manager handle goes out of scope right after the lookup while the
  // element is still read below. No current manager and an unknown element end in the same
  // fallback text.
  std::optional<info::ElementURI> element;
  if (const auto man = info::ComponentMan::current()) element = man->getElementURI(qid);
  if (!element) return "TODO: other SmartExternalDef: " + backquoted(qid.toString());
  return lines({backquoted(afterLastDot(qid.id)) + ": " + element->elementType, kRule,
                element->description.value_or(""), kRule, "Unit: " + element->unitId});
}

// ---- SmartInsert ------------------------------------------------------------------

SmartInsert::SmartInsert(ast::Terminal g) : gfile(std::move(g)) {}

std::string SmartInsert::relUri() const {
  // Quotes come off first, since otherwise the name would end in a quote and its extension could
  // not be recognized. A quoted takeoff becomes takeoff.orvalin, and a quoted takeoff.orvalin
  // stays so.
  return cutil::addExtension(cutil::unquote(tree::lexeme(gfile)), ".orvalin");
}
// Reads the root from the owning source, so it throws before attachment, unlike relUri and
// getMarkdown, which need only the token.
std::string SmartInsert::sourceUri() const { return getOrvalinSource().rootUri() + "/" + relUri(); }
std::string SmartInsert::getMarkdown() const { return "File: " + backquoted(relUri()); }

// ---- SmartUnit ------------------------------------------------------------------

SmartUnit::SmartUnit(CoveredNode n, units::UnitInfo u)
    : SmartUnit(std::move(n), std::make_shared<const units::UnitInfo>(std::move(u))) {}

// unit_ must be initialized before unitInfo, which refers to the record it owns; member order in
// the class decides this. The null check sits in the initializer because binding the reference
// would already dereference the pointer.
SmartUnit::SmartUnit(CoveredNode n, units::UnitPtr u)
    : node(std::move(n)),
      unit_(u ? std::move(u) : throw std::logic_error("requirement failed: SmartUnit of no unit")),
      unitInfo(*unit_) {}

std::string SmartUnit::getMarkdown() const {
  // A unit without an abbreviation shows an empty pair of backquotes.
  return lines({kOpenFence, unitInfo.name, kCloseFence,
                "Abbreviation: " + backquoted(unitInfo.abbreviation.value_or("")), kRule,
                "More info: <" + DocLinks::unit(unitInfo.name) + ">"});
}

// ---- SmartBase, SmartTerminal -------------------------------------------------------

SmartBase::SmartBase(CoveredNode n, std::optional<std::string> p)
    : node(std::move(n)), preamble(std::move(p)) {}

// ---- SmartFields ----------------------------------------------------------------

template <class Record> size_t SmartFields<Record>::hash() const {
  // The first field's hash is the seed and the others are folded in tuple order, so a record needs
  // at least one field. The tuple holds references made by std::tie, so no field is copied.
  return std::apply(
      [](const auto& first, const auto&... rest) {
        size_t h = fieldHash(valueOf(first));
        ((h = cutil::hashCombine(h, fieldHash(valueOf(rest)))), ...);
        return h;
      },
      static_cast<const Record&>(*this).fields());
}

template <class Record> std::string SmartFields<Record>::toString() const {
  std::string out(kindName());
  // Starts as the opening parenthesis and turns into a comma after the first field, giving
  // Kind(a,b) for two fields.
  char separator = '(';
  std::apply(
      [&](const auto&... field) {
        ((out += separator, out += fieldText(valueOf(field)), separator = ','), ...);
      },
      static_cast<const Record&>(*this).fields());
  return out + ")";
}

// Both tuples are compared position by position, stopping at the first difference. The cast
// requires o to be of the same Record type. SmartTerminal shares SmartBase's version, so telling
// those two apart is left to their kind.
template <class Record> bool SmartFields<Record>::sameFields(const Smart& o) const {
  const auto mine = static_cast<const Record&>(*this).fields();
  const auto theirs = static_cast<const Record&>(o).fields();
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return ((valueOf(std::get<I>(mine)) == valueOf(std::get<I>(theirs))) && ...);
  }
  (std::make_index_sequence<std::tuple_size_v<decltype(mine)>>());
}

// The template bodies are visible only here, and the header declares these instantiations extern.
// A new record needs a line in both places, or its users fail to link. SmartTerminal needs none,
// as it inherits from SmartBase.
template class SmartFields<SmartKeyword>;
template class SmartFields<SmartMissionElem>;
template class SmartFields<SmartBehavior>;
template class SmartFields<SmartBehaviorSetting>;
template class SmartFields<SmartWithDefinition>;
template class SmartFields<SmartExternalDef>;
template class SmartFields<SmartInsert>;
template class SmartFields<SmartUnit>;
template class SmartFields<SmartBase>;

}  // namespace orvalin::dsl
