#include "core/xml/simple/Xml2Orvalin.h"

#include <algorithm>
#include <cctype>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/info/KelvaneDefs.h"
#include "core/xml/XmlValidator.h"

namespace orvalin::xml::simple {

namespace {

bool isBlankText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string trimmed(std::string_view s) { return cutil::controlTrim(s); }

bool startsComment(std::string_view line) {
  const size_t b = line.find_first_not_of(" \t\r");
  return b != std::string_view::npos && line[b] == '#';
}

/// Whether the last line of `s` is a comment that no line break ends yet.
bool endsInComment(std::string_view s) {
  const size_t nl = s.rfind('\n');
  return startsComment(nl == std::string_view::npos ? s : s.substr(nl + 1));
}

/// `s`, and a line break when it ends inside a comment: a comment runs to the
/// end of its line, so whatever follows must start on the next.
std::string terminated(std::string s) {
  if (endsInComment(s)) s += '\n';
  return s;
}

/// A rendering trimmed for a place inside a line.
std::string inLine(std::string_view rendering) { return terminated(trimmed(rendering)); }

/// Whether `s` holds comments only (and blank lines): no operand, no argument.
bool onlyComments(std::string_view s) {
  bool any = false;
  for (size_t start = 0; start <= s.size();) {
    size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) nl = s.size();
    const std::string_view line = s.substr(start, nl - start);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
      if (!startsComment(line)) return false;
      any = true;
    }
    start = nl + 1;
  }
  return any;
}

using cutil::join;
using cutil::lower;
using cutil::replaceAll;

/// `s` as an Orvalin quoted string. A backslash, a double quote and a line
/// feed cannot stand in one as they are; a tab can, and is escaped only where
/// `tabs` asks for it.
std::string quotedString(std::string_view s, bool tabs = false) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (tabs && c == '\t') out += "\\t";
    else out += c;
  }
  return out + "\"";
}

constexpr int kAtom = 100;

}  // namespace

// ---- converter ---------------------------------------------------------------

Xml2Orvalin::Xml2Orvalin(info::KelvaneDefs& defs) {
  defs.prepareKelvaneDefsIfNotAlready();
  take(defs.getAllKelvaneDefs());
}

Xml2Orvalin::Xml2Orvalin(const std::vector<info::KelvaneDef>& defs) { take(defs); }

void Xml2Orvalin::take(const std::vector<info::KelvaneDef>& defs) {
  for (const auto& d : defs) {
    if (d.ttype == "Kelvane:BehaviorType") {
      behaviorKelvaneDefs.push_back(d);
      behaviorIds_[d.qid.prefix].insert(d.qid.id);
    } else nonBehaviorPrefixes.insert(d.qid.prefix);
  }
}

Xml2OrvalinResult Xml2Orvalin::apply(std::string_view xml) {
  if (auto problem = declarationProblem(xml)) return {false, *problem};
  if (auto problem = validateXml::validateString(xml, false)) return {false, *problem};
  ReadResult read = readXml(xml);
  if (!read.root) return {false, read.problem};
  std::string text = rendered(*read.root);
  read.tree.reset();  // the tree is not needed to trim the text
  return {true, cutil::trimEnds(text)};
}

std::string Xml2Orvalin::rendered(const XNode& root) {
  std::unique_ptr<Item> item = build(root);
  return item->orvalinString(item->firstDefault(), item->secondDefault());
}

// The sub-items of an item are made when its rendering first asks for them
// and dropped once its text is made, so that only the items on the way to the
// text being written exist, never a second tree as large as the XML's.
std::unique_ptr<Item> Xml2Orvalin::build(const XNode& node) {
  std::vector<const XNode*> comments;
  size_t i = 0;
  while (i < node.children.size() && node.children[i].label == "#REM")
    comments.push_back(&node.children[i++]);
  return createItem(std::move(comments), node);
}

std::unique_ptr<Item> Xml2Orvalin::createItem(std::vector<const XNode*> comments, const XNode& node) {
  if (!items_) items_ = std::make_unique<Items>(*this);
  const std::string_view l = node.label;
  if (node.kind == XNode::Kind::Element) {
    if (l == "Mission" || l == "Aggregate")
      return std::make_unique<MissionItem>(*items_, std::move(comments), node);
    if (l == "DefineArg" || l == "DefineOutput")
      return std::make_unique<DefineArgItem>(*items_, std::move(comments), node);
    if (l == "Description") return std::make_unique<DescriptionItem>(*items_, std::move(comments), node);
  }
  return std::make_unique<Item>(*items_, std::move(comments), node);
}

bool Xml2Orvalin::isBehavior(const std::optional<std::string_view>& prefix, std::string_view label) const {
  if (label.find('.') != std::string_view::npos || !prefix) return false;
  auto ids = behaviorIds_.find(*prefix);
  if (ids != behaviorIds_.end() && ids->second.find(label) != ids->second.end()) return true;
  return *prefix == "Guidance";
}

// ---- items module and text helpers ------------------------------------------------

const std::map<std::string, std::string, std::less<>>& Items::opMap() {
  static const std::map<std::string, std::string, std::less<>> m = {
      {"Or", "or"}, {"And", "and"}, {"Le", "<="}, {"Ge", ">="},  {"Eq", "=="}, {"Ne", "!="}, {"Lt", "<"},
      {"Gt", ">"},  {"Add", "+"},   {"Sub", "-"}, {"Mult", "*"}, {"Div", "/"}, {"Mod", "%"}};
  return m;
}

std::string Items::fixId(std::string_view id) {
  std::string out(id);
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

std::string RichString::trimEnd(std::string_view line) {
  size_t e = line.size();
  while (e > 0 && (line[e - 1] == ' ' || (line[e - 1] >= '\t' && line[e - 1] <= '\r'))) --e;
  return std::string(line.substr(0, e));
}

// Every line but the first two spaces in, every line without trailing
// blanks (a blank line stays empty). One pass: it runs for every item.
std::string RichString::indent() const {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  size_t start = 0;
  for (bool first = true;; first = false) {
    const size_t nl = s.find('\n', start);
    const std::string_view line =
        std::string_view(s).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    size_t e = line.size();
    while (e > 0 && (line[e - 1] == ' ' || (line[e - 1] >= '\t' && line[e - 1] <= '\r'))) --e;
    if (!first) out += '\n';
    if (!first && e > 0) out += "  ";
    out.append(line.data(), e);
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

std::string RichString::preIndent() const {
  std::string i = indent();
  return i.empty() ? i : "  " + i;
}

// ---- item basics ------------------------------------------------------------------

Item::Item(Items& items, std::vector<const XNode*> comments, const XNode& node)
    : comments(std::move(comments)), node(node), items_(items) {}

std::string Item::toString() const { throw std::runtime_error("Item.toString should not be called!"); }

// An element has a few attributes: the node's own list is searched, not
// copied into a map for every item.
std::optional<std::string> Item::attr(std::string_view name) const {
  for (const auto& [k, v] : node.attrs)
    if (k == name) return std::string(v);
  return std::nullopt;
}

std::vector<const Item*> Item::subs() const {
  if (!subItemsMade_) {
    for (size_t i = comments.size(); i < node.children.size(); ++i)
      addSubItem(items_.converter.build(node.children[i]));
    subItemsMade_ = true;
  }
  std::vector<const Item*> out;
  out.reserve(subItems.size());
  for (const auto& s : subItems) out.push_back(s.get());
  return out;
}

std::string Item::idStr() const {
  auto id = attr("Id");
  return id ? " id=" + quotedString(Items::fixId(*id)) : "";
}

std::string Item::nameStr() const { return attr("Name").value_or("[no Name!]"); }

void Item::dropSubItems() const {
  subItems.clear();
  subItemsMade_ = false;
}

std::string Item::itemsStr(const std::vector<const Item*>& items) const {
  std::vector<std::string> parts;
  for (const Item* i : items) parts.push_back(i->render());
  return RichString(join(parts, "\n")).indent();
}

bool Item::isRunInGroupChoice(const Item& item) {
  const std::string_view l = item.label();
  return l == "Parallel" || l == "Progression" || l == "Sequence" || l == "While" || l == "When";
}

// ---- comments ---------------------------------------------------------------------

std::string Item::doComments() const {
  std::vector<std::string> parts;
  for (const XNode* c : comments) parts.push_back(doComment(*c));
  std::string j = join(parts, "\n");
  return j.empty() ? j : j + "\n";
}

std::string Item::doComment(const XNode& node) {
  if (node.kind != XNode::Kind::Comment) throw std::runtime_error("");
  const std::string_view text = node.value;
  if (text.empty()) return {};
  if (text.find("TEST_CODE_START") != std::string::npos) {
    const std::string option = text.find("TEST_WITH_VALGRIND") != std::string::npos ? " valgrind" : "";
    std::string code(text);
    for (std::string_view marker : {"TEST_WITH_VALGRIND", "TEST_CODE_START", "TEST_CODE_END"}) {
      size_t p;
      while ((p = code.find(marker)) != std::string::npos) {
        size_t e = code.find('\n', p);
        if (e == std::string::npos) e = code.size();
        code.erase(p, e - p);
      }
    }
    return "test_code" + option + " {{{\n" + cutil::formatFreeContents(code) + "\n}}}\n";
  }
  return "# " + replaceAll(cutil::formatFreeContents(text), "\n", "\n# ") + "\n";
}

// ---- expressions ------------------------------------------------------------------

std::optional<int> Item::operatorLevel() const {
  if (node.kind != XNode::Kind::Element) return std::nullopt;
  if (hasPrefix("Units") || hasPrefix("BehaviorScripts")) return std::nullopt;
  if (items_.converter.isBehavior(node.prefix, label())) return std::nullopt;
  if (node.prefix && items_.converter.nonBehaviorPrefixes.count(*node.prefix)) return std::nullopt;
  const std::string_view l = label();
  if (l == "Or") return 0;
  if (l == "And") return 1;
  if (l == "Le" || l == "Ge" || l == "Eq" || l == "Ne" || l == "Lt" || l == "Gt") return 2;
  if (l == "Add" || l == "Sub") return 3;
  if (l == "Mult" || l == "Div" || l == "Mod") return 4;
  return std::nullopt;
}

// The operands of an element. The XML writes an expression as its first
// operand followed by one element per operator holding the operand to its
// right, and a number with a unit as the unit element before its value. The
// text keeps the meaning: a unit stays behind its value, and where the
// nesting groups otherwise than the operators' binding, parentheses say so.
Item::Operand Item::expression(const std::vector<const Item*>& items) const {
  struct Kept {
    const Item* item;
    std::string text;
  };
  std::vector<Kept> kept;
  std::vector<std::string> units;  // units with no value to stand behind
  for (size_t i = 0; i < items.size(); ++i) {
    const Item* it = items[i];
    if (it->hasPrefix("Units")) continue;
    if (it->node.kind == XNode::Kind::Text) {
      // The reader splits a text at its references and CDATA sections, and
      // a comment or processing instruction adds nothing to it: the pieces
      // of one run of text are one operand again ("1&#48;" is 10), and the
      // comments inside it go before it.
      std::string run(it->node.value);
      std::vector<const Item*> notes;
      for (size_t j = i + 1; j < items.size(); ++j) {
        const XNode::Kind k = items[j]->node.kind;
        if (k == XNode::Kind::Comment || k == XNode::Kind::PI) continue;
        if (k != XNode::Kind::Text) break;
        for (size_t n = i + 1; n < j; ++n) notes.push_back(items[n]);
        run += items[j]->node.value;
        i = j;
      }
      for (const Item* n : notes)
        if (!isBlankText(n->render())) kept.push_back({n, inLine(n->render())});
      if (!isBlankText(run)) kept.push_back({it, inLine(run)});
      continue;
    }
    if (isBlankText(it->render())) continue;
    kept.push_back({it, inLine(it->render())});
  }
  // A unit element belongs to the next non-blank value element after it.
  std::map<const Item*, std::string> unitOf;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i]->hasPrefix("Units")) continue;
    size_t j = i + 1;
    while (j < items.size() && !items[j]->hasPrefix("Units") && isBlankText(items[j]->render()) &&
           items[j]->label() != "Value")
      ++j;
    if (j < items.size() && items[j]->label() == "Value" && !items[j]->hasPrefix("Units") &&
        !isBlankText(items[j]->render()) && !unitOf.count(items[j]))
      unitOf[items[j]] = items[i]->render();
    else units.push_back(items[i]->render());
  }

  std::string text;
  int level = kAtom;
  bool any = false;
  // Comments between operands stay between them, each ending its line; those
  // after the last operand stay after the units too.
  std::string comments;
  auto add = [](std::string& to, std::string_view piece) {
    if (piece.empty()) return;
    if (!to.empty()) to += " ";
    to += piece;
  };
  for (const Kept& k : kept) {
    const Item* it = k.item;
    std::string piece = k.text;
    if (onlyComments(piece)) {
      add(comments, piece);
      continue;
    }
    add(text, comments);
    comments.clear();
    if (auto u = unitOf.find(it); u != unitOf.end()) piece = terminated(piece + " " + u->second);
    auto opLevel = it->operatorLevel();
    if (opLevel && any) {
      const int p = *opLevel;
      // Comparisons do not chain: a comparison on either side is grouped.
      const bool wrapLeft = p == 2 ? level <= p : level < p;
      if (wrapLeft) text = "( " + text + " )";
      Operand right = it->subExpression();
      if (right.level <= p) right.text = "( " + right.text + " )";
      text += " " + it->doComments() + Items::opMap().find(it->label())->second + " " + right.text;
      level = p;
      continue;
    }
    if (any) {
      text += " " + piece;
      // A second operand without an operator between: no binding to keep.
    } else {
      if (!text.empty()) text += " ";
      text += piece;
      any = true;
      if (opLevel) level = *opLevel;
    }
  }
  for (const std::string& u : units) add(text, u);
  add(text, comments);
  return {terminated(std::move(text)), level};
}

std::string Item::doExpression(const std::vector<const Item*>& items) const {
  return RichString(expression(items).text).indent();
}

const Item::Operand& Item::subExpression() const {
  if (!subExpression_) {
    Operand o = expression(subs());
    subExpression_ = std::make_unique<Operand>(Operand{RichString(std::move(o.text)).indent(), o.level});
  }
  return *subExpression_;
}

// ---- rendering ---------------------------------------------------------------------

std::string Item::orvalinString(bool first, bool second) const {
  std::string out = doComments();
  const std::string_view l = label();
  const std::string R = first ? "run " : "";
  auto E = [&] { return subExpression().text; };
  if (node.kind == XNode::Kind::Text) {
    std::string t = trimmed(node.value);
    if (second) t = quotedString(t);
    return out + t;
  }
  if (node.kind == XNode::Kind::Comment) return out + doComment(node);
  if (node.kind == XNode::Kind::PI) return out + "# " + replaceAll(trimmed(node.value), "\n", "\n# ");

  if (hasPrefix("Units")) return out + std::string(l);
  if (hasPrefix("BehaviorScripts")) return out + "# NOTE: BehaviorScripts NOT HANDLED BY ORVALIN";
  if (items_.converter.isBehavior(node.prefix, l)) return out + behaviorString();
  if (node.prefix && items_.converter.nonBehaviorPrefixes.count(*node.prefix))
    return out + std::string(*node.prefix) + ":" + std::string(l);
  if (auto op = Items::opMap().find(l); op != Items::opMap().end()) return out + op->second + " " + E();

  if (l == "Arg") return out + nameStr();
  if (l == "Call") {
    out += "call" + idStr();
    if (auto ref = attr("RefId")) out += " refId=" + quotedString(Items::fixId(*ref));
    // The call's priority and description have their source forms too.
    if (auto p = attr("PriorityHere")) out += " priorityHere=" + *p;
    for (const Item* s : subs())
      if (s->label() == "Description") {
        out += " " + s->render();
        break;
      }
    return out;
  }
  if (l == "Called") return out + "called";
  if (l == "When") return out + R + "when ( " + E() + " )";
  if (l == "OutputArg") return out + "outputArg " + nameStr() + " = " + E();
  if (l == "Break") return out + "break if ( " + E() + " )";
  if (l == "IsNaN") return out + "isNaN ( " + E() + " )";
  if (l == "Not") return out + "not ( " + E() + " )";
  if (l == "Elapsed") {
    std::string e = E();
    return out + (isBlankText(e) ? "elapsed_" : "elapsed ( " + e + " )");
  }
  if (l == "Abs") return out + "abs ( " + E() + " )";
  if (l == "CustomUri") return out + "customUri " + quotedString(attr("Uri").value_or(""));
  if (l == "String") {
    // The reader splits a text at its references, and a comment or
    // processing instruction adds nothing to it: the pieces of one run of
    // text are one string again, which is what the XML holds, and the
    // comments inside it go before it.
    std::vector<std::string> parts;
    const std::vector<const Item*> s = subs();
    auto isNote = [&](size_t k) {
      return s[k]->node.kind == XNode::Kind::Comment || s[k]->node.kind == XNode::Kind::PI;
    };
    for (size_t i = 0; i < s.size();) {
      if (s[i]->node.kind != XNode::Kind::Text) {
        parts.push_back(terminated(s[i]->orvalinString(first, true)));
        ++i;
        continue;
      }
      std::string run;
      for (size_t j = i; j < s.size() && (isNote(j) || s[j]->node.kind == XNode::Kind::Text); ++j) {
        if (isNote(j)) continue;
        for (; i < j; ++i)
          if (isNote(i)) parts.push_back(terminated(s[i]->orvalinString(first, true)));
        run += s[j]->node.value;
        i = j + 1;
      }
      parts.push_back(quotedString(trimmed(run)));
    }
    return out + join(parts, " ");
  }
  if (l == "While") return out + R + "while ( " + E() + "\n)";
  if (l == "Period") return out + "period ( " + E() + " )";
  if (l == "Syslog") return out + syslogString();
  if (l == "ReadDatum") {
    out += "readDatum" + idStr();
    if (auto rep = attr("Repeat")) out += " repeat=" + *rep;
    return out + " {\n  " + itemsStr(subs()) + "\n}\n" + std::string(15, ' ');
  }
  if (l == "ReadData") {
    out += "readData" + idStr() + " ";
    if (auto st = attr("Strategy")) out += "strategy=" + quotedString(*st);
    // The XML holds the timing clause before the ending clause; the source
    // reads them the other way round.
    std::vector<const Item*> parts = subs();
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i]->label() != "Interval" && parts[i]->label() != "Period") continue;
      for (size_t j = i + 1; j < parts.size(); ++j)
        if (parts[j]->label() == "Timeout" || parts[j]->label() == "Break") {
          const Item* ending = parts[j];
          parts.erase(parts.begin() + static_cast<long>(j));
          parts.insert(parts.begin() + static_cast<long>(i), ending);
          break;
        }
      break;
    }
    return out + " {\n  " + itemsStr(parts) + "\n}";
  }
  if (l == "SendData") return out + sendDataString();
  if (l == "True") return out + "true";
  if (l == "False") return out + "false";
  if (l == "Assign") return out + assignString();
  if (l == "Setting") return out + settingString(first);
  if (l == "Value") return out + E();
  if (l == "Interval") return out + "interval (" + E() + ")";
  if (l == "Timeout") return out + timeoutString();
  if (l == "Insert") return out + insertString();
  if (l == "RedefineArg") return out + "redefineArg " + nameStr() + " = " + E();
  if (l == "Preemptive") return out + "preemptive ( " + E() + " )";
  if (l == "Sequence") {
    out += R + "in sequence ";
    if (auto rep = attr("Repeat")) out += "repeat=" + *rep;
    return out;
  }
  if (l == "Parallel" || l == "Progression") return out + R + "in " + lower(l);
  if (l == "DefineBehavior" || l == "CustomBehavior")
    return out + "# NOTE: " + std::string(l) + " NOT HANDLED BY ORVALIN";
  // Fallback: written so that it reads, never refused.
  std::string head = node.prefix ? std::string(*node.prefix) + ":" + std::string(l) : std::string(l);
  return out + head + " " + trimmed(node.text());
}

std::string Item::behaviorString() const {
  std::vector<const Item*> descriptions, runGroups, settings;
  for (const Item* s : subs()) {
    if (s->label() == "Description") descriptions.push_back(s);
    else if (isRunInGroupChoice(*s)) runGroups.push_back(s);
    else settings.push_back(s);
  }
  const std::string run = runGroups.empty() ? "" : "run " + runGroups.front()->render();
  const std::string head =
      "behavior " + std::string(*node.prefix) + ":" + std::string(label()) + idStr() + " ";
  if (!settings.empty()) {
    std::vector<std::string> d, s;
    for (const Item* i : descriptions) d.push_back(i->render());
    for (size_t k = 0; k < settings.size(); ++k) {
      const Item* i = settings[k];
      std::string r = i->render();
      // A setting written in the short form ("name value") is followed by an
      // empty line in the XML; written back short, it gives that line again.
      if (i->label() == "Setting" && k + 1 < settings.size() &&
          settings[k + 1]->node.kind == XNode::Kind::Text &&
          std::count(settings[k + 1]->node.value.begin(), settings[k + 1]->node.value.end(), '\n') >= 2)
        if (auto shortForm = i->shortSetting()) r = *shortForm;
      s.push_back(r);
    }
    return head + " {\n  " + RichString(join(d, "\n")).preIndent() + "\n  " + run + "\n" +
           RichString(join(s, "\n")).preIndent() + "\n}\n" + "\n";
  }
  if (!descriptions.empty())
    return head + " {\n  " + RichString(descriptions.front()->render()).indent() + "\n  " + run + "\n}\n" +
           std::string(17, ' ');
  // Nothing but the run clause: a block holding it, so that it parses.
  return head + " {\n  " + run + "\n}\n";
}

std::optional<std::string> Item::shortSetting() const {
  std::vector<const Item*> parts;
  for (const Item* s : subs())
    if (!trimmed(s->render()).empty() || s->hasPrefix("Units")) parts.push_back(s);
  if (parts.size() != 2 || !doComments().empty()) return std::nullopt;
  const Item& value = *parts[1];
  const bool idLike =
      value.label() == "String" || value.label() == "Arg" || (value.node.prefix && !value.hasPrefix("Units"));
  const std::string_view name = parts[0]->label();
  const size_t dot = name.rfind('.');
  if (!idLike || dot == std::string::npos || !parts[0]->node.prefix) return std::nullopt;
  return std::string(name.substr(dot + 1)) + " " + trimmed(value.render());
}

std::string Item::syslogString() const {
  std::string severity, service;
  if (auto s = attr("Severity")) severity = " " + lower(*s);
  if (auto s = attr("Service")) service = " service=" + *s;
  std::string message, sep = " ";
  for (const Item* s : subs()) {
    if (s->hasPrefix("Units")) {
      message += "~" + std::string(s->label());
      continue;
    }
    const std::string rendering = inLine(s->orvalinString(s->firstDefault(), true));
    const std::string text = s->node.text();
    OV_DEBUG("syslog text=[{}] itemStr=[{}]", text, rendering);
    if (!text.empty()) {
      message += sep + quotedString(text, true);
      sep = " + ";
    } else if (onlyComments(rendering)) {
      // Not a fragment: it takes no " + " of its own.
      message += " " + rendering;
    } else if (!rendering.empty()) {
      message += sep + rendering;
      sep = " + ";
    }
  }
  // An empty message is written as the empty string: a syslog statement
  // needs one fragment.
  if (sep == " ") message.insert(0, " \"\"");
  return "syslog" + severity + service + " " + trimmed(message);
}

std::string Item::sendDataString() const {
  std::string service, destination;
  if (auto s = attr("Service")) service = "service=" + *s;
  if (auto d = attr("Destination")) destination = "destination=" + quotedString(*d);
  std::string args, sep;
  for (const Item* s : subs()) {
    if (s->hasPrefix("Units")) {
      args += "~" + std::string(s->label());
      continue;
    }
    const std::string r = inLine(s->render());
    if (r.empty()) continue;
    if (onlyComments(r)) {
      // Not an argument: no comma of its own, and the next one goes below it.
      args += (args.empty() || args.back() == '\n' ? "" : " ") + r;
      continue;
    }
    args += sep + r;
    sep = ",\n";
  }
  return "sendData " + service + " " + destination + " (\n  " + RichString(args).indent() + "\n)\n" +
         std::string(16, ' ');
}

std::string Item::assignString() const {
  std::vector<const Item*> descriptions, parts;
  std::string comments;  // written before the statement, which they would cut
  for (const Item* s : subs()) {
    if (s->label() == "Description") {
      descriptions.push_back(s);
    } else if (const std::string r = inLine(s->render()); onlyComments(r)) {
      comments += r;
    } else if (!r.empty()) {
      parts.push_back(s);
    }
  }
  std::string note;
  if (!descriptions.empty())
    note = "# NOTE: assign's description not currently handled by Orvalin. Added here as a comment.\n# " +
           replaceAll(descriptions.front()->render(), "\n", "\n# ") + "\n";
  const std::vector<const Item*> rest(parts.begin() + std::min<size_t>(2, parts.size()), parts.end());
  const std::string value = doExpression(rest);
  const bool isAssign = !trimmed(value).empty();
  std::string out = note + comments + (isAssign ? "assign" : "touch") + idStr() + " ";
  out += parts.size() > 0 ? terminated(parts[0]->render()) : "";
  out += " ";
  out += parts.size() > 1 ? terminated(parts[1]->render()) : "";
  if (isAssign) out += " = " + value;
  return out;
}

std::string Item::settingString(bool first) const {
  const auto s = subs();
  auto nameOf = [&](size_t i) {
    return i < s.size() ? trimmed(s[i]->orvalinString(first, s[i]->secondDefault())) : std::string();
  };
  std::string name = nameOf(0);
  std::vector<const Item*> rest;
  if (!name.empty()) {
    rest.assign(s.begin() + 1, s.end());
  } else {
    name = nameOf(1);
    if (s.size() > 2) rest.assign(s.begin() + 2, s.end());
  }
  return "set " + name + " = " + doExpression(rest);
}

// A timeout block is a list of statements, as a mission's body is: an
// aggregate in it writes its run group with "run", whether the timeout ends
// an aggregate, a behavior or a read.
std::string Item::timeoutString() const {
  std::vector<std::string> parts;
  for (const Item* s : subs()) parts.push_back(s->orvalinString(true, s->secondDefault()));
  const std::string body = join(parts, "\n");
  std::string out = "timeout duration=" + attr("Duration").value_or("");
  if (!body.empty()) out += " {\n  " + RichString(body).indent() + "\n}\n";
  return out;
}

std::string Item::insertString() const {
  std::string name = attr("Filename").value_or("");
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0) name.resize(name.size() - 4);
  std::vector<std::string> parts;
  for (const Item* s : subs()) parts.push_back(s->render());
  const std::string body = RichString(join(parts, "\n")).indent();
  const std::string block = trimmed(body).empty() ? "" : " {\n" + body + "\n}\n";
  return "insert " + name + idStr() + block + "\n";
}

// ---- mission, definitions, descriptions ----------------------------------------------

std::string MissionItem::orvalinString(bool first, bool) const {
  const auto s = subs();
  size_t k = 0;
  std::vector<const Item*> leading;
  while (k < s.size() && s[k]->label() == "Description") leading.push_back(s[k++]);
  std::vector<std::string> entries;
  int firstArg = -1, endArg = -1, firstOut = -1, endOut = -1;
  for (; k < s.size(); ++k) {
    const Item* m = s[k];
    const std::string_view l = m->label();
    const int n = static_cast<int>(entries.size());
    if (l == "DefineArg" || l == "DefineOutput") {
      int& f = l == "DefineArg" ? firstArg : firstOut;
      if (f == -1) f = n;
      (l == "DefineArg" ? endArg : endOut) = n + 1;
      entries.push_back(m->render());
    } else if (l == "#REM") {
      entries.push_back(doComment(m->node));
    } else {
      std::string e = m->orvalinString(first, m->secondDefault());
      m->dropSubItems();
      if (!isBlankText(e)) entries.push_back(std::move(e));
    }
  }
  // Outputs before or among the arguments: both sections are written where
  // the first definition stands, the arguments first as the source has them,
  // each holding its own definitions only.
  const bool interleaved = firstArg != -1 && firstOut != -1 && firstOut < endArg;
  std::vector<std::string> pieces;
  if (!interleaved) {
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
      std::string& e = entries[static_cast<size_t>(i)];
      auto inSection = [&](int f, int end, std::string_view opener) {
        if (i == f) pieces.emplace_back(opener);
        pieces.push_back("  " + RichString(e).indent());
        if (i == end - 1) pieces.emplace_back("}\n");
      };
      if (firstArg != -1 && i >= firstArg && i < endArg) {
        inSection(firstArg, endArg, "arguments {");
      } else if (firstOut != -1 && i >= firstOut && i < endOut) {
        inSection(firstOut, endOut, "output {");
      } else {
        pieces.push_back(std::move(entries[static_cast<size_t>(i)]));
      }
    }
  } else {
    std::vector<std::string> args, outs;
    for (const Item* m : std::vector<const Item*>(s.begin() + static_cast<long>(leading.size()), s.end())) {
      if (m->label() == "DefineArg") args.push_back(m->render());
      else if (m->label() == "DefineOutput") outs.push_back(m->render());
    }
    bool sectionsDone = false;
    auto section = [&](std::string_view opener, const std::vector<std::string>& defs) {
      pieces.emplace_back(opener);
      for (const auto& d : defs) pieces.push_back("  " + RichString(d).indent());
      pieces.emplace_back("}\n");
    };
    for (const Item* m : std::vector<const Item*>(s.begin() + static_cast<long>(leading.size()), s.end())) {
      const std::string_view l = m->label();
      if (l == "DefineArg" || l == "DefineOutput") {
        if (!sectionsDone) {
          section("arguments {", args);
          section("output {", outs);
        }
        sectionsDone = true;
        continue;
      }
      if (l == "#REM") pieces.push_back(doComment(m->node));
      else if (std::string e = m->orvalinString(first, m->secondDefault()); !isBlankText(e))
        pieces.push_back(e);
    }
  }
  entries = {};
  std::string laid = join(pieces, "\n");
  pieces = {};

  std::string header = lower(label());
  if (auto id = attr("Id")) header += " " + Items::fixId(*id);
  std::vector<std::string> d;
  for (const Item* i : leading) d.push_back(i->render());
  std::string body = RichString(doComments()).preIndent() + RichString(join(d, "\n")).preIndent();
  body += RichString(std::move(laid)).preIndent();
  if (lower(label()) != "mission" && body.empty()) return header + "\n";
  body.insert(0, header + " {\n");
  body += "\n}\n";
  return body;
}

std::string DefineArgItem::orvalinString(bool, bool) const {
  std::vector<const Item*> descriptions, values, rest;
  for (const Item* s : subs()) {
    if (s->label() == "Description") descriptions.push_back(s);
    else if (s->label() == "Value") values.push_back(s);
    else rest.push_back(s);
  }
  const std::string description = descriptions.empty() ? "" : descriptions.front()->render();
  // The value elements first, then the rest, as one operand list: a unit
  // stays with its value and operators keep their grouping.
  std::vector<const Item*> operands = values;
  operands.insert(operands.end(), rest.begin(), rest.end());
  if (std::any_of(rest.begin(), rest.end(), [](const Item* i) { return i->isOperator(); })) {
    operands.clear();
    for (const Item* i : subs())
      if (i->label() != "Description") operands.push_back(i);
  }
  // The value as its elements render it: the block around it indents it.
  return doComments() + nameStr() + " = " + expression(operands).text + "\n" + description + "\n" +
         std::string(7, ' ');
}

std::string DescriptionItem::orvalinString(bool, bool) const {
  std::string out = doComments();
  const std::string text = node.text();
  if (text.empty()) return out;
  const std::string contents = cutil::formatFreeContents(text);
  // A description holding three apostrophes in a row is written between
  // three double quotes, which they do not end.
  const std::string quotes =
      contents.find("'''") != std::string::npos && contents.find("\"\"\"") == std::string::npos ? "\"\"\""
                                                                                                : "'''";
  return out + quotes + "\n" + contents + "\n" + quotes;
}

}  // namespace orvalin::xml::simple
