#include "core/format/Prettify.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/parsing/lexer/Lx.h"

namespace orvalin::format {

using namespace orvalin::ast;

namespace {

// A layout mark (see Prettify::commentEnd_ and commentLine_): a text the
// source does not hold, so that no character of the source is ever taken for
// it. U+FFFF, more U+FDD0 than the source has anywhere after a U+FFFF, and
// the noncharacter `last`, which tells the marks apart. No later part of a
// mark begins a mark again, so a comment that ends in a piece of one cannot
// move where the mark is found.
std::string layoutMark(std::string_view source, std::string_view last) {
  constexpr std::string_view kFFFF = "\xEF\xBF\xBF", kFDD0 = "\xEF\xB7\x90";
  size_t longest = 0;
  for (size_t at = source.find(kFFFF); at != std::string_view::npos;
       at = source.find(kFFFF, at + kFFFF.size())) {
    size_t run = 0;
    while (source.substr(at + kFFFF.size() + run * kFDD0.size(), kFDD0.size()) == kFDD0) ++run;
    longest = std::max(longest, run + 1);
  }
  std::string mark(kFFFF);
  for (size_t i = 0; i < longest; ++i) mark += kFDD0;
  return mark + std::string(last);
}

// The keywords spelled with a capital letter, by their lower-case form: the
// reserved words that hold one, and "outputArg" and "refId", which are
// keywords only where they stand.
const std::vector<std::pair<std::string, std::string>>& mixedCaseKeywords() {
  static const std::vector<std::pair<std::string, std::string>> table = [] {
    std::vector<std::string> words = lx::reservedWords();
    words.insert(words.end(), {"outputArg", "refId"});
    std::vector<std::pair<std::string, std::string>> t;
    for (const std::string& w : words)
      if (std::string low = cutil::lower(w); low != w) t.emplace_back(std::move(low), w);
    return t;
  }();
  return table;
}

using cutil::lower;

bool hasComment(std::string_view ws) { return ws.find('#') != std::string_view::npos; }

std::string trim(std::string_view s) { return cutil::controlTrim(s); }

using cutil::join;

std::string withoutLeadingLineFeeds(std::string s) {
  size_t n = 0;
  while (n < s.size() && s[n] == '\n') ++n;
  return s.substr(n);
}

// The length of the run of space separators (Zs, Zl, Zp) that starts `line`.
size_t spaceRun(std::string_view line) {
  size_t p = 0;
  while (p < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[p]);
    char32_t cp;
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    // Only a well-formed character can be a space: bytes that merely look
    // like one (an overlong blank) are text and stay.
    if (len == 0 || p + len > line.size() || !cutil::isValidUtf8(line.substr(p, len))) break;
    if (len == 1) {
      cp = c;
    } else if (len == 2) {
      cp = ((c & 0x1F) << 6) | (line[p + 1] & 0x3F);
    } else {
      cp = ((c & 0x0F) << 12) | ((line[p + 1] & 0x3F) << 6) | (line[p + 2] & 0x3F);
    }
    if (!cutil::isSpaceSeparator(cp)) break;
    p += len;
  }
  return p;
}

// True when some token of `node` carries a comment.
bool containsComment(const Node& node) {
  bool found = false;
  forEachToken(node,
               [&](const Terminal& t) { found = found || hasComment(t.preWs()) || hasComment(t.postWs()); });
  return found;
}

// `text` without the occurrences of `mark`; at each, `at(out, after)` may
// change what is copied so far and gives the offset of `text` to go on from.
template <class At> std::string resolveMarks(std::string_view text, std::string_view mark, At at) {
  std::string out;
  out.reserve(text.size());
  for (size_t p = 0;;) {
    const size_t m = text.find(mark, p);
    if (m == std::string_view::npos) {
      out.append(text.substr(p));
      return out;
    }
    out.append(text.substr(p, m - p));
    p = at(out, m + mark.size());
  }
}

// A same-line comment that a later token would follow on its line ends that
// line instead; the token continues on the next line at the same depth.
std::string resolveCommentEnds(std::string_view text, std::string_view mark) {
  return resolveMarks(text, mark, [&](std::string& out, size_t after) {
    size_t r = after;
    while (r < text.size() && (text[r] == ' ' || text[r] == '\t')) ++r;
    if (r == text.size() || text[r] == '\n' || text[r] == '\r' || text.substr(r, mark.size()) == mark)
      return after;
    size_t lineStart = out.rfind('\n');
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    size_t indentEnd = lineStart;
    while (indentEnd < out.size() && out[indentEnd] == ' ') ++indentEnd;
    out += '\n';
    out.append(out, lineStart, indentEnd - lineStart);
    return r;
  });
}

// Comment lines that the layout put after other text on a line start a line
// of their own: when the token before them dropped its line break, or the
// layout joined that token's line to theirs. The empty lines before them
// follow that line break.
std::string resolveCommentLines(std::string_view text, std::string_view mark) {
  return resolveMarks(text, mark, [](std::string& out, size_t after) {
    size_t lineStart = out.rfind('\n');
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (out.find_first_not_of(" \t", lineStart) != std::string::npos) {
      while (out.back() == ' ' || out.back() == '\t') out.pop_back();
      out += '\n';
    }
    return after;
  });
}

[[noreturn]] void unexpected(std::string_view what, const Node& node) {
  throw std::logic_error("requirement failed: the formatter has no layout for " + std::string(what) + " " +
                         std::string(node.kindName()));
}

}  // namespace

std::string Kw::pretty() const {
  std::string low = lower(t.lexeme());
  for (const auto& [key, canonical] : mixedCaseKeywords())
    if (key == low) return canonical;
  return low;
}

std::string Prettify::apply(const dsl::OrvalinSource& source, const OrvalinTopLevel& top,
                            bool simplifyBehaviorSettings) {
  return Prettify(source, simplifyBehaviorSettings).apply(top);
}

Prettify::Prettify(const dsl::OrvalinSource& source, bool simplifyBehaviorSettings)
    : source_(source),
      simplify_(simplifyBehaviorSettings),
      commentEnd_(layoutMark(source.text, "\xEF\xBF\xBE")),
      commentLine_(layoutMark(source.text, "\xEF\xB7\x91")) {}

std::string Prettify::apply(const OrvalinTopLevel& top) const {
  const MissionElem& elem = *top.missionElem;
  std::string text;
  if (auto* m = ast::as<MissionType>(&elem)) {
    text = doMissionType(*m);
  } else if (auto* a = ast::as<AggregateType>(&elem)) {
    text = doAggregateType(*a);
  } else {
    unexpected("the root element", elem);
  }
  std::string out =
      cutil::noTrailingEmptyLines(resolveCommentEnds(resolveCommentLines(text, commentLine_), commentEnd_)) +
      "\n";
  std::string end = cutil::noTrailingEmptyLines(top.endWs);
  if (!trim(end).empty()) out += end + "\n";
  return out;
}

// ---- token printers ---------------------------------------------------------

std::string Prettify::pre(const Terminal& t, bool atLineStart) const {
  std::string_view ws = t.preWs();
  if (hasComment(ws)) {
    // The comments start a line of their own wherever the layout puts the
    // token. Inside a line, the empty lines before them are theirs to keep;
    // at a line start they are the caller's to drop, as between statements.
    std::string comments = doComments(ws, t.lexeme() == "}" || t.lexeme() == ")");
    comments.insert(atLineStart ? comments.find_first_not_of('\n') : 0, commentLine_);
    return comments;
  }
  if (atLineStart) return {};
  if (!ws.empty()) return " ";
  // A token at the start of its line has no whitespace of its own: the line
  // break belongs to the token before. It still stood apart, and once the
  // block is indented it will have whitespace, so it gets its blank now.
  if (!sourceText_) sourceText_.emplace(source_.text);
  size_t at = sourceText_->toByte(t.index());
  const std::string& text = sourceText_->str();
  return at > 0 && at <= text.size() && text[at - 1] == '\n' ? std::string(" ") : std::string();
}

std::string Prettify::post(std::string_view ws, bool trimEnd) const {
  std::string out = trimEnd ? cutil::trimEnd(ws) : std::string(ws);
  size_t hash = out.find('#');
  if (hash != std::string::npos) {
    size_t eol = out.find('\n', hash);
    if (eol != std::string::npos && eol > hash && out[eol - 1] == '\r') --eol;
    out.insert(eol == std::string::npos ? out.size() : eol, commentEnd_);
  }
  return out;
}

std::string Prettify::doComments(std::string_view ws, bool closing) {
  std::vector<std::string> pieces = cutil::splitLines(ws);
  for (std::string& piece : pieces) {
    piece = trim(piece);
    if (closing && !piece.empty()) piece = "  " + piece;
  }
  std::string out = join(pieces, "\n");
  if (!pieces.back().empty()) out += '\n';
  return out;
}

std::string Prettify::asWritten(const Terminal& t) const {
  std::string_view lex = t.lexeme();
  // A quoted string's token holds its decoded text; the formatter writes the
  // string as the source spells it, escapes included.
  if (lex.empty() || lex.front() != '"' || lex.rfind("\"\"\"", 0) == 0) return std::string(lex);
  if (!sourceText_) sourceText_.emplace(source_.text);
  const std::string& text = sourceText_->str();
  size_t b = sourceText_->toByte(t.index());
  if (b >= text.size() || text[b] != '"') return std::string(lex);
  size_t i = b + 1;
  while (i < text.size() && text[i] != '"' && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
  if (i >= text.size() || text[i] != '"') return std::string(lex);
  return text.substr(b, i + 1 - b);
}

std::string Prettify::B(const Terminal& t) const {
  return pre(t, true) + asWritten(t) + post(t.postWs(), false);
}
std::string Prettify::B(const Terminal& t, std::string_view text) const {
  return pre(t, true) + std::string(text) + post(t.postWs(), false);
}
std::string Prettify::B(const Kw& kw) const { return B(kw.t, kw.pretty()); }
std::string Prettify::E(const Terminal& t) const { return E(t, asWritten(t)); }
std::string Prettify::E(const Terminal& t, std::string_view text) const {
  return pre(t, false) + std::string(text) + post(t.postWs(), true);
}
std::string Prettify::G(const Terminal& t) const {
  return pre(t, true) + asWritten(t) + post(t.postWs(), true);
}
std::string Prettify::W(const Terminal& t, bool trimEnd) const { return W(t, trimEnd, asWritten(t)); }
std::string Prettify::W(const Terminal& t, bool trimEnd, std::string_view text) const {
  return pre(t, false) + std::string(text) + post(t.postWs(), trimEnd);
}
std::string Prettify::M(const Kw& kw) const { return W(kw.t, false, kw.pretty()); }

std::string Prettify::I(std::string_view text) const {
  // Before the block is indented, so that a line break made for comments is
  // indented like every other line of the block.
  return I(resolveCommentLines(trim(text), commentLine_), false, "  ");
}

std::string Prettify::I(std::string_view text, bool trimIt, std::string_view indent) {
  std::string body = trimIt ? trim(text) : std::string(text);
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  for (char c : body) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string Prettify::doubleNewLine(const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  std::string out = cutil::trimEnd(texts.front());
  for (size_t i = 1; i < texts.size(); ++i) out += "\n\n" + trim(texts[i]);
  return out;
}

std::string Prettify::doDescription(const Terminal& t) const {
  std::string out = t.preWs().empty() ? "\n" : "";
  return out + pre(t, true) + doDescription(t.lexeme()) + post(t.postWs(), true);
}

std::string Prettify::doDescription(std::string_view text) {
  std::string body = cutil::unquoteTriple(text);
  std::vector<std::string> lines = cutil::splitLines(body);
  size_t first = 0, last = lines.size();
  while (first < last && trim(lines[first]).empty()) ++first;
  while (last > first && trim(lines[last - 1]).empty()) --last;
  // Written back between single quotes, unless the text holds three of them.
  const std::string delim = body.find("'''") == std::string::npos ? "'''" : "\"\"\"";
  if (first == last) return delim + "\n\n" + delim;
  std::string common;
  bool measured = false;
  for (size_t i = first; i < last; ++i) {
    if (trim(lines[i]).empty()) continue;
    size_t run = spaceRun(lines[i]);
    if (!measured || run < common.size()) common = lines[i].substr(0, run), measured = true;
  }
  std::string out = delim + "\n";
  for (size_t i = first; i < last; ++i) {
    if (i > first) out += '\n';
    std::string_view line = lines[i];
    if (line.substr(0, common.size()) == common) line.remove_prefix(common.size());
    out += line;
  }
  return out + "\n" + delim;
}

// ---- missions, sections, run groups -----------------------------------------

std::string Prettify::block(std::string header, const std::vector<std::string>& sections,
                            const Terminal& close) const {
  if (sections.empty()) return header + "\n" + G(close);
  return header + "\n  " + I(doubleNewLine(sections)) + "\n" + G(close);
}

std::string Prettify::contentBlock(const Terminal& open, const std::vector<std::string>& contents,
                                   const Terminal& close) const {
  if (contents.empty()) return E(open) + "\n" + G(close);
  // Each part is one or more whole lines: a run group or a timeout keeps the
  // line break that followed it only when the source had one, and a second
  // pass would otherwise add an empty line.
  std::vector<std::string> lines;
  lines.reserve(contents.size());
  for (const std::string& c : contents) lines.push_back(cutil::trimEnd(c));
  return E(open) + "\n" + "  " + I(join(lines, "\n")) + "\n" + G(close);
}

std::string Prettify::doMissionType(const MissionType& m) const {
  std::string header = B(Kw{m.kw}) + W(m.gid) + E(m.openBlock);
  std::vector<std::string> sections;
  if (m.testCode) sections.push_back(doTestCode(**m.testCode));
  if (m.description) sections.push_back(doDescription(*m.description));
  if (m.defineArgs) sections.push_back(doDefineArgs(**m.defineArgs));
  if (m.defineOutput) sections.push_back(doDefineArgs(**m.defineOutput));
  if (m.endRunGroup) sections.push_back(doEndRunGroup(**m.endRunGroup));
  if (!m.choices.empty()) sections.push_back(doMaTypeChoices(m.choices));
  return block(std::move(header), sections, m.closeBlock);
}

std::string Prettify::doAggregateType(const AggregateType& a) const {
  std::string header = B(Kw{a.kw});
  if (a.gid) header += W(*a.gid);
  header += E(a.openBlock);
  std::vector<std::string> sections;
  if (a.testCode) sections.push_back(doTestCode(**a.testCode));
  if (a.description) sections.push_back(doDescription(*a.description));
  if (a.defineArgs) sections.push_back(doDefineArgs(**a.defineArgs));
  if (a.defineOutput) sections.push_back(doDefineArgs(**a.defineOutput));
  sections.push_back(cutil::trimEnd(doRunInGroup(*a.runInGroup)));
  if (a.endRunGroup) sections.push_back(doEndRunGroup(**a.endRunGroup));
  if (a.preemptive) sections.push_back(doDescValueClauseType(**a.preemptive));
  if (!a.choices.empty()) sections.push_back(doMaTypeChoices(a.choices));
  return block(std::move(header), sections, a.closeBlock);
}

std::string Prettify::doAggregateMacro(const AggregateMacro& x) const {
  return B(Kw{x.kw}) + W(x.gid) + W(x.gets) + W(x.lowerBound) + B(x.dots) + B(x.upperBound) + E(x.openBlock) +
         "\n  " + I(doAggregateType(*x.aggregate)) + "\n" + G(x.closeBlock);
}

std::string Prettify::doMaTypeChoices(std::span<const Ptr<MATypeChoice>> choices) const {
  std::vector<std::string> texts;
  texts.reserve(choices.size());
  for (const auto& c : choices) texts.push_back(doStatement(*c));
  return doubleNewLine(texts);
}

std::string Prettify::doDefineArgs(const DefineArgs& d) const {
  std::string head = B(Kw{d.kw}) + E(d.openBlock);
  if (d.args.empty()) return head + "\n" + G(d.closeBlock);
  std::vector<std::string> lines;
  lines.reserve(d.args.size());
  for (const auto& arg : d.args) lines.push_back(pDefineArgType(*arg));
  return head + "\n  " + I(doubleNewLine(lines)) + "\n" + G(d.closeBlock);
}

std::string Prettify::pDefineArgType(const DefineArgType& arg) const {
  std::string line = cutil::trimEnd(B(arg.gid) + doArrayDeclaration(arg.arrayOption) + W(arg.gets) +
                                    doExpression(*arg.expression));
  // The description always starts on the line after the value: glued to the
  // value it would move on every pass.
  if (arg.description) line += "\n" + withoutLeadingLineFeeds(doDescription(*arg.description));
  return cutil::trimEnd(line);
}

std::string Prettify::doArrayDeclaration(const std::optional<Ptr<ArrayDeclType>>& opt) const {
  if (!opt) return {};
  const ArrayDeclType& a = **opt;
  return B(a.lBracket) + W(a.lowerBound) + W(a.dots) + W(a.upperBound) + W(a.rBracket);
}

std::string Prettify::doTestCode(const TestCode& t) const {
  std::string raw = std::string(t.code.preWs()) + std::string(t.code.lexeme()) + std::string(t.code.postWs());
  std::string body = cutil::formatFreeContents(raw);
  std::string v = t.valgrind ? M(Kw{*t.valgrind}) : std::string();
  // The closing braces start their line, after the code or the empty line
  // of an empty block, whatever stood before them in the source.
  return B(Kw{t.kw}) + v + E(t.openBlock) + "\n" + "  " + I(body) + "\n" + G(t.closeBlock);
}

std::string Prettify::doRunInGroup(const RunInGroup& r) const { return doRunInGroupChoice(r.kw, *r.choice); }

std::string Prettify::doRunInGroupChoice(const OptToken& kw, const RunInGroupChoice& c) const {
  std::string p = kw ? B(*kw) : std::string();
  auto condition = [&](const OptToken& description, const Expression& expression) {
    // The expression starts the line after the description, at its depth.
    std::string inner = I((description ? doDescription(*description) : std::string()) + "\n" +
                          trim(doExpression(expression)));
    return inner.find('\n') != std::string::npos ? "\n  " + inner + "\n" : " " + inner + " ";
  };
  if (auto* x = ast::as<RunInParallel>(&c)) return p + W(x->i) + W(x->p);
  if (auto* x = ast::as<RunInProgression>(&c)) return p + W(x->i) + W(x->p);
  if (auto* x = ast::as<RunInSequence>(&c))
    return p + W(x->i) + W(x->s) + (x->repeat ? doRepeatGetsChoice(**x->repeat) : std::string());
  if (auto* x = ast::as<RunInWhen>(&c))
    return p + W(x->kw) + E(x->parenLeft) + condition(x->drvc->description, *x->drvc->expression) +
           G(x->parenRight);
  if (auto* x = ast::as<RunInWhile>(&c))
    return p + W(x->kw) + E(x->parenLeft) + condition(x->description, *x->expression) + G(x->parenRight);
  unexpected("the run mode", c);
}

std::string Prettify::doRepeatGetsChoice(const RepeatGetsChoice& r) const {
  const RepeatType& t = *r.repeatType;
  return W(r.id) + W(r.gets) + W(t.id ? *t.id : *t.unsignedInt);
}

std::string Prettify::doEndRunGroup(const EndRunGroup& e) const {
  if (auto* b = ast::as<EndRunGroupBreak>(&e)) return doDescValueClauseType(*b->break_);
  if (auto* t = ast::as<EndRunGroupTimeout>(&e)) return doTimeoutType(*t->timeout);
  unexpected("the ending clause", e);
}

std::string Prettify::doDescValueClauseType(const DescValueClauseType& c) const {
  std::string inner = I((c.description ? doDescription(*c.description) : std::string()) + "\n" +
                        trim(doExpression(*c.expression)));
  std::string interior = inner.find('\n') != std::string::npos ? "\n  " + inner + "\n" : " " + inner + " ";
  std::string out = B(Kw{c.kws.front()});
  for (size_t i = 1; i < c.kws.size(); ++i) out += M(Kw{c.kws[i]});
  return out + E(c.parenLeft) + interior + G(c.parenRight);
}

std::string Prettify::doTimeoutType(const TimeoutType& t) const {
  const DurationType& d = *t.duration;
  std::string head = B(Kw{t.kw}) + M(Kw{d.kw}) + W(d.gets) + W(d.duration);
  if (!t.block) return head;
  const TimeoutBlock& b = **t.block;
  if (b.choices.empty()) return head + E(b.openBlock) + "\n" + G(b.closeBlock);
  return head + E(b.openBlock) + "\n  " + I(doMaTypeChoices(b.choices)) + "\n" + G(b.closeBlock);
}

std::string Prettify::pIntPer(const IntervalOrPeriodChoice& c) const {
  if (auto* i = ast::as<IntervalChoice>(&c)) {
    const IntervalType& x = *i->interval;
    return M(Kw{x.kw}) + W(x.parenLeft) + doIdExpression(*x.idExpression) + doExpression(*x.expression) +
           W(x.parenRight);
  }
  if (auto* p = ast::as<PeriodChoice>(&c))
    return M(Kw{p->kw}) + W(p->parenLeft) + doExpression(*p->expression) + W(p->parenRight);
  unexpected("the timing clause", c);
}

// ---- expressions -------------------------------------------------------------

std::string Prettify::doExpression(const Expression& e) const {
  switch (e.kind()) {
    case Kind::NumberExpression: {
      auto& x = static_cast<const NumberExpression&>(e);
      return W(x.value) + W(x.gUnits);
    }
    case Kind::ParenExpression: {
      auto& x = static_cast<const ParenExpression&>(e);
      return W(x.parenLeft) + doExpression(*x.expression) + W(x.parenRight);
    }
    case Kind::UnaryOpExpression: {
      auto& x = static_cast<const UnaryOpExpression&>(e);
      return M(Kw{x.op}) + doExpression(*x.expression);
    }
    case Kind::BoolLiteralExpression:
      return M(Kw{static_cast<const BoolLiteralExpression&>(e).value});
    case Kind::StringLiteralExpression:
      return W(static_cast<const StringLiteralExpression&>(e).value);
    case Kind::ElapsedNoArgExpression:
      return M(Kw{static_cast<const ElapsedNoArgExpression&>(e).kw});
    case Kind::CustomUriExpression:
      return doCustomUriExpression(static_cast<const CustomUriExpression&>(e));
    case Kind::IdExpression:
      return doIdExpression(static_cast<const IdExpression&>(e));
    case Kind::ArithExpression:
      return doArithExpression(static_cast<const ArithExpression&>(e));
    case Kind::RelExpression: {
      auto& x = static_cast<const RelExpression&>(e);
      std::string out = doExpression(*x.left);
      if (x.right) out += M(Kw{x.right->first}) + doExpression(*x.right->second);
      return out;
    }
    case Kind::ArrayExplicitExpression:
      return explicitArray(static_cast<const ArrayExplicitExpression&>(e));
    case Kind::ArrayRangesExpression:
      return rangedArray(static_cast<const ArrayRangesExpression&>(e));
    default:
      unexpected("the expression", e);
  }
}

std::string Prettify::doArithExpression(const ArithExpression& a) const {
  std::string out = doExpression(*a.left);
  for (const auto& [op, operand] : a.ops) out += M(Kw{op}) + doExpression(*operand);
  return out;
}

std::string Prettify::explicitArray(const ArrayExplicitExpression& x) const {
  std::vector<std::string> items;
  items.reserve(x.elements.size());
  bool comments = hasComment(x.lBracket.postWs()) || hasComment(x.rBracket.preWs());
  for (const auto& el : x.elements) {
    items.push_back(trim(doExpression(*el)));
    comments = comments || containsComment(*el);
  }
  for (const Terminal& comma : x.commas)
    comments = comments || hasComment(comma.preWs()) || hasComment(comma.postWs());
  if (!comments) {
    if (items.size() <= 10) return " " + G(x.lBracket) + join(items, ", ") + W(x.rBracket);
    std::vector<std::string> rows;
    for (size_t r = 0; r * 10 < items.size(); ++r) {
      std::vector<std::string> row(
          items.begin() + static_cast<std::ptrdiff_t>(r * 10),
          items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), (r + 1) * 10)));
      std::string text = join(row, ", ");
      if ((r + 1) * 10 < items.size()) text += ",";
      rows.push_back(std::move(text));
    }
    return " " + G(x.lBracket) + "\n  " + I(join(rows, "\n")) + "\n" + B(x.rBracket);
  }
  // A literal that holds a comment takes one item per line, and the comments
  // around a comma stay beside it, so that no comment runs into an item.
  std::vector<std::string> rows;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string text = items[i];
    if (i + 1 < items.size()) {
      if (i < x.commas.size()) {
        const Terminal& comma = x.commas[i];
        if (hasComment(comma.preWs()))
          text += "\n" + cutil::trimEnd(withoutLeadingLineFeeds(doComments(comma.preWs(), false))) + "\n";
        text += "," + post(comma.postWs(), true);
      } else {
        text += ",";
      }
    }
    rows.push_back(std::move(text));
  }
  return " " + G(x.lBracket) + "\n  " + I(join(rows, "\n")) + "\n" + B(x.rBracket);
}

std::string Prettify::rangedArray(const ArrayRangesExpression& x) const {
  if (!sourceText_) sourceText_.emplace(source_.text);
  const core::SourceText& text = *sourceText_;
  size_t from = text.toByte(x.openBlock.indexLim());
  size_t to = text.toByte(x.closeBlock.index());
  std::string_view inner =
      to > from ? std::string_view(text.str()).substr(from, to - from) : std::string_view();
  std::string moved;
  if (x.commas.size() == x.iras.size() && !x.iras.empty()) {
    // The trailing comma must follow the last entry's trailing whitespace
    // directly. When that whitespace ends its line, the comma opens the next
    // one, where the block's indentation would part them: it moves before
    // that whitespace, behind the entry's last token.
    const Terminal* last = nullptr;
    forEachToken(*x.iras.back(), [&](const Terminal& t) {
      if (!last || t.index() > last->index()) last = &t;
    });
    const size_t comma = text.toByte(x.commas.back().index());
    const std::string_view ws = last ? last->postWs() : std::string_view();
    if (!ws.empty() && comma >= from + ws.size() && comma < to && text.str()[comma] == ',' &&
        std::string_view(text.str()).substr(comma - ws.size(), ws.size()) == ws) {
      moved = std::string(inner.substr(0, comma - ws.size() - from)) + "," + std::string(ws) +
              std::string(inner.substr(comma + 1 - from));
      inner = moved;
    }
  }
  std::string body = cutil::noLeadingTrailingEmptyLines(trim(inner));
  // Comments on the lines before "{" and after "}" on its line stay there.
  std::string open = " ";
  if (hasComment(x.openBlock.preWs()))
    open += withoutLeadingLineFeeds(doComments(x.openBlock.preWs(), false)) + " ";
  return open + std::string(x.openBlock.lexeme()) + "\n" + "  " + I(body) + "\n" +
         std::string(x.closeBlock.lexeme()) + post(x.closeBlock.postWs(), true);
}

std::string Prettify::doIdExpression(const IdExpression& i) const {
  std::string out;
  if (i.ps) out = W((*i.ps)->gprefix) + W((*i.ps)->colon);
  return out + W(i.gid) + doArrayAccess(i.arrayAccess);
}

std::string Prettify::doArrayAccess(const std::optional<Ptr<ArrayAccessType>>& a) const {
  if (!a) return {};
  return B((*a)->lBracket) + B((*a)->arrayIndex) + B((*a)->rBracket);
}

std::string Prettify::doCustomUriExpression(const CustomUriExpression& c) const {
  return W(c.qualification) + W(c.quotedId);
}

std::string Prettify::doQidOrIdExpression(const QidOrIdExpression& q) const {
  if (q.kind() == Kind::IdExpression) return doIdExpression(static_cast<const IdExpression&>(q));
  if (q.kind() == Kind::CustomUriExpression)
    return doCustomUriExpression(static_cast<const CustomUriExpression&>(q));
  unexpected("the operand", q);
}

// ---- statements ----------------------------------------------------------------

std::string Prettify::doStatement(const MATypeChoice& choice) const {
  if (auto* c = ast::as<MATypeChoiceAggregate>(&choice)) return doAggregateType(*c->aggregateType);
  if (auto* c = ast::as<MATypeChoiceAggregateMacro>(&choice)) return doAggregateMacro(*c->aggregateMacro);
  if (auto* c = ast::as<MATypeChoiceBehavior>(&choice)) return doBehavior(*c->behavior);
  if (auto* c = ast::as<MATypeChoiceCall>(&choice)) return doCallType(*c->call);
  if (auto* c = ast::as<MATypeChoiceInsert>(&choice)) return doInsertType(*c->insert);
  if (auto* c = ast::as<MATypeChoiceReadData>(&choice)) return doReadDataType(*c->readData);
  if (auto* c = ast::as<MATypeChoiceReadDatum>(&choice)) return doReadDatum(*c->readDatum);
  if (auto* c = ast::as<MATypeChoiceSendData>(&choice)) return doSendDataType(*c->sendData);
  if (auto* c = ast::as<MATypeChoiceSysLog>(&choice)) return doSyslogType(*c->syslog);
  if (auto* c = ast::as<MATypeChoiceAssign>(&choice)) return doAssignType(*c->assign);
  if (auto* c = ast::as<MATypeChoiceTouch>(&choice)) return doTouchType(*c->touch);
  unexpected("the statement", choice);
}

std::string Prettify::doIdGetsString(const IdGetsString& i) const {
  return M(Kw{i.id}) + W(i.gets) + W(i.str);
}

std::string Prettify::doCallPriority(const CallPriority& p) const {
  return M(Kw{p.kw}) + W(p.gets) + M(Kw{p.bool_});
}

std::string Prettify::doService(const Service& s) const {
  return M(Kw{s.kw}) + W(s.gets) + W(s.service, false, lower(s.service.lexeme()));
}

std::string Prettify::doSendDataDestination(const SendDataDestination& d) const {
  return M(Kw{d.kw}) + W(d.gets) + W(d.destination);
}

std::string Prettify::doAssignType(const AssignType& a) const {
  std::string head =
      B(Kw{a.kw}) + (a.id ? doIdGetsString(**a.id) : std::string()) + doRunInGroup(*a.runInGroup);
  std::vector<std::string> items;
  for (const auto& [target, gets, value] : a.assigns)
    items.push_back(trim(doQidOrIdExpression(*target) + W(gets) + doExpression(*value)));
  if (a.openBlock) return head + E(*a.openBlock) + "\n  " + I(join(items, "\n")) + "\n" + G(*a.closeBlock);
  std::string h = trim(head);
  for (auto& item : items) item = h + " " + item;
  return join(items, "\n");
}

std::string Prettify::doTouchType(const TouchType& t) const {
  std::string head =
      B(Kw{t.kw}) + (t.id ? doIdGetsString(**t.id) : std::string()) + doRunInGroup(*t.runInGroup);
  std::vector<std::string> items;
  for (const auto& id : t.touches) items.push_back(trim(doIdExpression(*id)));
  if (t.openBlock) return head + E(*t.openBlock) + "\n  " + I(join(items, "\n")) + "\n" + G(*t.closeBlock);
  std::string h = trim(head);
  for (auto& item : items) item = h + " " + item;
  return join(items, "\n");
}

std::string Prettify::doCallType(const CallType& c) const {
  std::string clauses = (c.id ? doIdGetsString(**c.id) : std::string()) + doIdGetsString(*c.refId) +
                        (c.priorityHere ? doCallPriority(**c.priorityHere) : std::string());
  std::string out = B(Kw{c.kw}) + cutil::trimEnd(clauses);
  if (c.description) out += "\n  " + I(doDescription(*c.description));
  return out;
}

std::string Prettify::doBehavior(const Behavior& b) const {
  std::string head = B(Kw{b.kw}) + W(b.gid) + (b.id2 ? doIdGetsString(**b.id2) : std::string());
  const std::string behaviorId = cutil::unquote(b.gid.lexeme());
  const BehaviorBlock& blk = *b.block;
  std::vector<std::string> contents;
  if (blk.description) contents.push_back(doDescription(*blk.description));
  contents.push_back(doRunInGroup(*blk.runInGroup));
  if (blk.endRunGroup) contents.push_back(doEndRunGroup(**blk.endRunGroup));
  if (!blk.settings.empty()) {
    std::vector<std::string> lines;
    for (const auto& s : blk.settings) lines.push_back(doSettingType(behaviorId, *s));
    contents.push_back(join(lines, "\n"));
  }
  return head + contentBlock(blk.openBlock, contents, blk.closeBlock);
}

std::string Prettify::doSettingType(std::string_view behaviorId, const SettingType& s) const {
  if (auto* c1 = ast::as<SettingTypeChoice1>(&s)) return choice1(*c1, behaviorId);
  if (auto* c2 = ast::as<SettingTypeChoice2>(&s)) return choice2(*c2);
  unexpected("the setting", s);
}

std::string Prettify::choice1(const SettingTypeChoice1& s, std::string_view behaviorId) const {
  std::string name = adjustBehaviorSetting(doIdExpression(*s.id), behaviorId, *s.id);
  ExprPtr value = s.value();
  std::string valueText = doExpression(*value);
  // An outputArg value names one of the behavior's outputs, so its short form
  // means the same. A set value is an expression of the mission, where the
  // short form names something else or nothing (the behavior's output
  // Mod:Beh.x would become a mission argument x): it stays as written.
  if (value->kind() == Kind::IdExpression && ast::as<SettingTypeChoice1outputArg>(&s))
    valueText = adjustBehaviorSetting(valueText, behaviorId, static_cast<const IdExpression&>(*value));
  return cutil::trimEnd(B(s.kw)) + " " + trim(name) + " " + trim(W(s.gets) + " " + trim(valueText));
}

std::string Prettify::choice2(const SettingTypeChoice2& s) const {
  std::string name = doIdExpression(*s.id);
  std::string value;
  if (auto* str = ast::as<IdStrString>(&*s.idStr)) {
    value = W(str->string);
  } else if (auto* id = ast::as<IdStrIdExpression>(&*s.idStr)) {
    value = doIdExpression(*id->idExpression);
  } else {
    unexpected("the setting value", *s.idStr);
  }
  return trim(name) + " " + trim(value);
}

std::string Prettify::adjustBehaviorSetting(std::string_view written, std::string_view behaviorId,
                                            const IdExpression& id) const {
  OV_DEBUG("adjustBehaviorSetting: idStr=`{}` simplifyBehaviorSettings={}", written,
           simplify_ ? "true" : "false");
  if (!simplify_) return std::string(written);
  std::string simple = id.simpleId();
  std::string composed = std::string(behaviorId) + "." + simple;
  OV_DEBUG("behaviorId=`{}` composed=`{}`", behaviorId, composed);
  std::string tail = trim(written);
  bool ends = composed.size() >= tail.size() &&
              composed.compare(composed.size() - tail.size(), tail.size(), tail) == 0;
  return ends ? simple : std::string(written);
}

std::string Prettify::doInsertType(const InsertType& i) const {
  std::string head = B(Kw{i.kw}) + W(i.gfile) + (i.gid ? doIdGetsString(**i.gid) : std::string());
  if (!i.block) return head;
  const InsertBlock& blk = **i.block;
  std::vector<std::string> contents;
  if (blk.description) contents.push_back(doDescription(*blk.description));
  if (!blk.insertStatements.empty()) {
    std::vector<std::string> lines;
    for (const auto& s : blk.insertStatements) lines.push_back(cutil::trimEnd(doInsertStatement(*s)));
    contents.push_back(join(lines, "\n"));
  }
  return head + contentBlock(blk.openBlock, contents, blk.closeBlock);
}

std::string Prettify::doInsertStatement(const InsertStatement& s) const {
  std::string line = B(Kw{s.kw}) + W(s.idExpr->gid) + doArrayAccess(s.idExpr->arrayAccess) + W(s.gets) +
                     doExpression(*s.expression);
  // As for an argument: the description starts on the next line.
  if (s.description)
    line = cutil::trimEnd(line) + "\n" + withoutLeadingLineFeeds(doDescription(*s.description));
  return line;
}

namespace {

// A head on one line whose last token ended its source line: the brace then
// starts the next line.
bool endsItsOnlyLine(std::string_view head) {
  size_t lf = head.find('\n');
  if (lf == std::string_view::npos) return false;
  for (size_t i = 0; i < lf; ++i)
    if (head[i] == '\r') return false;
  std::string_view before = head.substr(0, lf);
  if (before.find("\xC2\x85") != std::string_view::npos ||
      before.find("\xE2\x80\xA8") != std::string_view::npos ||
      before.find("\xE2\x80\xA9") != std::string_view::npos)
    return false;
  for (size_t i = lf + 1; i < head.size(); ++i)
    if (!cutil::isWhiteSpace(head[i])) return false;
  return true;
}

}  // namespace

std::string Prettify::doReadDataType(const ReadDataType& r) const {
  std::string head = B(Kw{r.kw}) + (r.id ? doIdGetsString(**r.id) : std::string()) +
                     (r.strategy ? doIdGetsString(**r.strategy) : std::string());
  std::string opening = head + (endsItsOnlyLine(head) ? "" : " ") + G(r.openBlock);
  // The clauses in the order the grammar reads them.
  std::vector<std::string> clauses;
  if (r.description) clauses.push_back(doDescription(*r.description));
  if (r.while_) clauses.push_back(doDescValueClauseType(**r.while_));
  // A timeout without block ends with its line break and the clause after it
  // starts with a blank: each clause is one line of its own.
  if (r.endRunGroup) clauses.push_back(cutil::trimEnd(doEndRunGroup(**r.endRunGroup)));
  if (r.intPerChoice) clauses.push_back(trim(pIntPer(**r.intPerChoice)));
  std::vector<std::string> ids;
  for (const auto& id : r.idExpressions) ids.push_back(trim(doIdExpression(*id)));
  std::string contents = join(clauses, "\n") + "\n" + join(ids, "\n");
  return opening + "\n  " + I(contents) + "\n" + G(r.closeBlock);
}

std::string Prettify::doReadDatum(const ReadDatumType& r) const {
  std::string opening = B(Kw{r.kw}) + (r.id ? doIdGetsString(**r.id) : std::string()) +
                        (r.repeat ? doRepeatGetsChoice(**r.repeat) : std::string()) + E(r.openBlock);
  std::vector<std::string> contents;
  if (r.description) contents.push_back(doDescription(*r.description));
  if (r.endRunGroup) contents.push_back(cutil::trimEnd(doEndRunGroup(**r.endRunGroup)));
  contents.push_back(trim(doIdExpression(*r.idExpression)));
  return opening + "\n  " + I(join(contents, "\n")) + "\n" + G(r.closeBlock);
}

std::string Prettify::doSendDataType(const SendDataType& s) const {
  auto argument = [&](const SendDataArgument& a) {
    std::string out = doIdExpression(*a.idExpression);
    if (a.withUnits) out += W((*a.withUnits)->kw) + W((*a.withUnits)->units);
    return trim(out);
  };
  std::string out = B(Kw{s.kw}) + doService(*s.service) +
                    (s.destination ? doSendDataDestination(**s.destination) : std::string()) +
                    E(s.parenLeft) + "\n  " + argument(*s.argument);
  for (const auto& [comma, arg] : s.moreArguments) {
    // The comments around a comma stay beside it.
    if (hasComment(comma.preWs())) out += "\n  " + cutil::trimEnd(doComments(comma.preWs(), false)) + "\n  ";
    out += "," + post(comma.postWs(), true) + "\n  " + argument(*arg);
  }
  return out + "\n" + G(s.parenRight);
}

std::string Prettify::doSyslogType(const SyslogType& s) const {
  std::string out = B(Kw{s.kw});
  if (s.severity) out += M(Kw{*s.severity});
  if (s.service) out += doService(**s.service);
  std::string frags = doSyslogFragment(*s.fragment);
  for (const auto& [plus, frag] : s.moreFrags) frags += W(plus) + doSyslogFragment(*frag);
  return out + cutil::trimEnd(frags);
}

std::string Prettify::doSyslogFragment(const SyslogFragment& f) const {
  if (auto* s = ast::as<SyslogFragmentString>(&f)) return E(s->string);
  if (auto* i = ast::as<SyslogFragmentIdExpression>(&f)) {
    std::string out = doQidOrIdExpression(*i->qidOrId);
    if (i->withUnits) out += W((*i->withUnits)->kw) + W((*i->withUnits)->units);
    return out;
  }
  unexpected("the syslog fragment", f);
}

}  // namespace orvalin::format
