// Mission, aggregate and macro elements, the statement list, descriptions
// and test code.
#include <string>
#include <span>

#include "core/cutil/Text.h"
#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  size_t total = 0;
  for (const std::string& p : parts) total += p.size() + sep.size();
  out.reserve(total);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// "\n", the pieces joined by "\n", "\n": built in the last piece's own buffer
// (the statement list, the largest).
std::string framedJoin(std::vector<std::string>& pieces) {
  if (pieces.empty()) return "\n\n";
  std::string before = "\n";
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    before += pieces[i];
    before += '\n';
  }
  std::string out = std::move(pieces.back());
  out.insert(0, before);
  out += '\n';
  return out;
}

// A description line that still begins with "|" after the description's own
// margin pass writes it as a character reference, so that no margin pass of
// an enclosing element cuts the text there.
std::string protectMargins(std::string_view text) {
  if (text.find('|') == std::string_view::npos) return std::string(text);
  std::string out;
  size_t i = 0;
  bool lineStart = true;
  while (i < text.size()) {
    char c = text[i];
    if (lineStart && c == '|') {
      out += "&#124;";
      lineStart = false;
    } else {
      out += c;
      if (c == '\n' || c == '\r') lineStart = true;
      else if (static_cast<unsigned char>(c) > 32) lineStart = false;
    }
    ++i;
  }
  return out;
}

}  // namespace

std::string Orvalin2Xml::doMissionType(const ast::MissionType& m) {
  std::vector<std::string> pieces;
  if (m.testCode) pieces.push_back(doTestCode(**m.testCode));
  if (m.description) pieces.push_back(doDescription(*m.description) + "\n");
  if (m.defineArgs) pieces.push_back(doDefineArgs("DefineArg", **m.defineArgs) + "\n");
  if (m.defineOutput) pieces.push_back(doDefineArgs("DefineOutput", **m.defineOutput) + "\n");
  if (m.endRunGroup) pieces.push_back(doEndRunGroup(**m.endRunGroup));
  if (auto s = doMaTypeChoicesOpt(m.choices)) pieces.push_back(std::move(*s));
  // The document is made in the buffer of its largest piece, the statement
  // list, which has room to spare: no second copy of the whole.
  std::string doc = framedJoin(pieces);
  doc = margin(std::move(doc));
  // The header comes last: it declares the prefixes the body wrote.
  const std::string head = createHeader(m.kw, "Mission", lex(m.gid)) + "\n    ";
  wrapIndented(doc, head, "\n</Mission>\n");
  return margin(std::move(doc));
}

std::string Orvalin2Xml::doAggregateType(const ast::AggregateType& a, bool isTop) {
  std::vector<std::string> pieces;
  if (a.testCode) pieces.push_back(doTestCode(**a.testCode));
  if (a.description) pieces.push_back(doDescription(*a.description) + "\n");
  if (a.defineArgs) pieces.push_back(doDefineArgs("DefineArg", **a.defineArgs));
  if (a.defineOutput) pieces.push_back(doDefineArgs("DefineOutput", **a.defineOutput));
  pieces.push_back(doRunInGroup(*a.runInGroup));
  if (a.endRunGroup) pieces.push_back(doEndRunGroup(**a.endRunGroup));
  if (a.preemptive) pieces.push_back(doDescValueClauseType("Preemptive", **a.preemptive));
  if (auto s = doMaTypeChoicesOpt(a.choices)) pieces.push_back(std::move(*s));
  const std::string joined = join(pieces, "\n\n");
  std::string start;
  if (isTop) {
    std::optional<std::string_view> id;
    if (a.gid) id = lex(*a.gid);
    start = createHeader(a.kw, "Aggregate", id);
  } else if (a.gid) {
    std::string name(lex(*a.gid));
    size_t dollar = name.find('$');
    if (dollar != std::string::npos) name = name.substr(0, dollar) + std::to_string(macroIndex);
    start = "<Aggregate Id=\"" + escapeAttr(name) + "\">";
  } else {
    start = "<Aggregate>";
  }
  // Indented straight into the element: no copy of the body of its own.
  std::string element = std::move(start);
  element += "\n    ";
  appendIndented(element, joined, true);
  element += "\n</Aggregate>";
  element = margin(std::move(element));
  if (isTop) return element;
  std::string comments = pre(a.kw);
  if (comments.empty()) return element;
  return comments + element;
}

std::string Orvalin2Xml::doAggregateMacro(const ast::AggregateMacro& macro) {
  // The check has read both bounds as integers, upper above lower.
  int32_t lower = ast::parseInt32(lex(macro.lowerBound)).value_or(0);
  int32_t upper = ast::parseInt32(lex(macro.upperBound)).value_or(lower);
  // The check allows at most 100 iterations; a tree it did not see could ask
  // for billions.
  if (int64_t(upper) - int64_t(lower) + 1 > 100)
    throw GenerationError("Internal error",
                          "This should not happen: a macro of " +
                              std::to_string(int64_t(upper) - int64_t(lower) + 1) + " iterations",
                          macro.lowerBound.index());
  std::vector<std::string> expansions;
  for (int64_t v = lower; v <= upper; ++v) {
    macroIndex = static_cast<int32_t>(v);
    expansions.push_back(doAggregateType(*macro.aggregate, false));
  }
  return pre(macro.kw) + "\n" + join(expansions, "\n\n");
}

std::optional<std::string> Orvalin2Xml::doMaTypeChoicesOpt(
    std::span<const ast::Ptr<ast::MATypeChoice>> list) {
  if (list.empty()) return std::nullopt;
  return doMaTypeChoices(list);
}

std::string Orvalin2Xml::doMaTypeChoices(std::span<const ast::Ptr<ast::MATypeChoice>> list) {
  // A long list is written into room for about twice what its first
  // statements promise: room never written costs no memory, while growing
  // by doubling would copy the text again and again.
  constexpr size_t kSample = 16;
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += "\n\n";
    out += doMaTypeChoice(*list[i]);
    if (i + 1 == kSample && list.size() > 4 * kSample)
      out.reserve(out.size() / kSample * list.size() * 2);
  }
  return out;
}

std::string Orvalin2Xml::doMaTypeChoice(const ast::MATypeChoice& c) {
  using namespace ast;
  switch (c.kind()) {
    case Kind::MATypeChoiceAggregate:
      return doAggregateType(*static_cast<const MATypeChoiceAggregate&>(c).aggregateType, false);
    case Kind::MATypeChoiceAggregateMacro:
      return doAggregateMacro(*static_cast<const MATypeChoiceAggregateMacro&>(c).aggregateMacro);
    case Kind::MATypeChoiceBehavior:
      return doBehavior(*static_cast<const MATypeChoiceBehavior&>(c).behavior);
    case Kind::MATypeChoiceCall:
      return doCallType(*static_cast<const MATypeChoiceCall&>(c).call);
    case Kind::MATypeChoiceInsert:
      return doInsertType(*static_cast<const MATypeChoiceInsert&>(c).insert);
    case Kind::MATypeChoiceReadData:
      return doReadDataType(*static_cast<const MATypeChoiceReadData&>(c).readData);
    case Kind::MATypeChoiceReadDatum:
      return doReadDatum(*static_cast<const MATypeChoiceReadDatum&>(c).readDatum);
    case Kind::MATypeChoiceSendData:
      return doSendDataType(*static_cast<const MATypeChoiceSendData&>(c).sendData);
    case Kind::MATypeChoiceSysLog:
      return doSyslogType(*static_cast<const MATypeChoiceSysLog&>(c).syslog);
    case Kind::MATypeChoiceAssign:
      return doAssignType(*static_cast<const MATypeChoiceAssign&>(c).assign);
    case Kind::MATypeChoiceTouch:
      return doTouchType(*static_cast<const MATypeChoiceTouch&>(c).touch);
    default:
      throw GenerationError("Internal error", "This should not happen: a statement of kind " +
                                                  std::string(c.kindName()));
  }
}

std::string Orvalin2Xml::descriptionBody(const ast::Terminal& description) {
  std::string text = cutil::formatFreeContents(cutil::unquoteTriple(lex(description)));
  if (text.empty()) return text;
  return protectMargins(escapeString(margin(text)));
}

std::string Orvalin2Xml::doDescription(const ast::Terminal& description) {
  std::string comments = pre(description);
  std::string text = descriptionBody(description);
  if (text.empty()) return comments;
  text = I(text, false);
  return comments + margin("<Description>\n    " + text + "\n</Description>");
}

std::string Orvalin2Xml::testCodeText(const ast::TestCode& tc) {
  std::string raw = std::string(preWsOf(tc.code)) + std::string(lex(tc.code)) +
                    std::string(postWsOf(tc.code));
  // The code goes into an XML comment, which "--" would end or break.
  if (raw.find("--") != std::string::npos)
    throw GenerationError("Invalid test code",
                          "Test code cannot contain \"--\": it is written into an XML comment",
                          tc.code.index());
  std::string code = cutil::formatFreeContents(raw);
  std::string block = "<!--\n";
  if (tc.valgrind) block += "TEST_WITH_VALGRIND\n";
  block += "TEST_CODE_START\n\n" + code + "\n\nTEST_CODE_END\n-->\n";
  return block;
}

std::string Orvalin2Xml::testCodeBlock(const ast::TestCode& tc) {
  return "<!---->" + replaceAll(testCodeText(tc), "\n", "\n<!---->");
}

std::string Orvalin2Xml::doTestCode(const ast::TestCode& tc) {
  std::string comments = pre(tc.kw);
  return comments + testCodeBlock(tc);
}

}  // namespace orvalin::xml
