/*
 * Implements the outcomes of parsing and compiling: a failure, a parsed tree, or a compiled tree
 * with its name resolver, validation info and XML. The base class carries a kind tag that drives
 * the downcasts and is compared before the kind-specific equals runs. Most of the code turns a
 * failure into a diagnostic: renderFailure puts the headline and details around the source excerpt
 * from markFragment, then calls itself for a nested failure and indents the result. Equality and
 * hashing follow the same fields, except that a failure's hash takes less of the tree into
 * account.
 */
#include "core/result/CompileResult.h"

#include <functional>
#include <iterator>
#include <sstream>

#include "core/cutil/FastHash.h"
#include "core/cutil/Text.h"
#include "core/dsl/Symbols.h"
#include "core/parsing/ast/Ast.h"
#include "core/session/Missions.h"
#include "core/source/SourceText.h"

namespace orvalin::core {

namespace {

// Compares by value, with pointer identity as a shortcut that also makes two nulls equal. A null
// never equals a tree.
bool sameTree(const TopLevelPtr& a, const TopLevelPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool sameSource(const OrvalinSourcePtr& a, const OrvalinSourcePtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

// The diagnostic's colours; with colour off they leave the text alone.
struct Painter {
  // Each colour is closed with the code for the default foreground, so painted pieces can be
  // joined without one running into the next.
  bool color;
  std::string red(const std::string& s) const { return color ? "\x1b[31m" + s + "\x1b[39m" : s; }
  std::string blue(const std::string& s) const { return color ? "\x1b[34m" + s + "\x1b[39m" : s; }
  std::string margin(const std::string& label, int width) const {
    // The label is padded before it is coloured; otherwise the escape characters would count
    // towards the width and the bars would not line up.
    return blue(cutil::padLeft(label, width) + " |");
  }
};

// The first `count` UTF-16 units of `line` with every unit but a tab turned
// into a blank, so the marker lines up whatever the tab width.
std::string markerPad(const std::string& line, int32_t count) {
  // The count is in UTF-16 units while the string is UTF-8, so the cut is made through SourceText
  // and not by bytes.
  SourceText st(line);
  std::string head = st.substr16(0, count);
  std::string pad;
  pad.reserve(static_cast<size_t>(count));
  for (size_t i = 0; i < head.size();) {
    unsigned char c = static_cast<unsigned char>(head[i]);
    size_t len = utf8SeqLen(c);
    if (c == '\t') {
      pad += '\t';
    } else {
      // A character outside the basic plane is four bytes in UTF-8 but two UTF-16 units, so it
      // becomes two blanks.
      pad.append(static_cast<size_t>(utf16Length(std::string_view(head).substr(i, len))), ' ');
    }
    i += len;
  }
  return pad;
}

// The lines of the file a source was read from, as far as the diagnostic
// shows them: what loading trimmed from the file's start, split where
// positions count line breaks ("\r\n", "\n", a lone "\r"), then the text's
// lines, the first of them after the lead's last piece.
std::vector<std::string> linesOnDisk(const std::string& lead, const std::string& text) {
  // Starts with one empty line so that back() is valid from the first character on. A lead of
  // "\r\n  " before the text "a\nb" gives "", "  a" and "b".
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < lead.size(); ++i) {
    // The "\r" of a "\r\n" pair is skipped and the "\n" that follows starts the new line, so the
    // pair counts once.
    if (lead[i] == '\r' && i + 1 < lead.size() && lead[i + 1] == '\n') continue;
    if (lead[i] == '\n' || lead[i] == '\r') lines.emplace_back();
    else lines.back() += lead[i];
  }
  std::vector<std::string> own = cutil::splitLines(text);
  // Relies on splitLines returning at least one line, even for an empty text.
  lines.back() += own.front();
  lines.insert(lines.end(), std::make_move_iterator(own.begin() + 1), std::make_move_iterator(own.end()));
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- family

const CompileResultFailure* CompileResult::asFailure() const {
  // The tag stands in for a dynamic cast, so each subclass constructor must pass its own Kind. The
  // two casts below depend on the same rule.
  return kind_ == Kind::Failure ? static_cast<const CompileResultFailure*>(this) : nullptr;
}
const ParseResultSuccess* CompileResult::asParseSuccess() const {
  return kind_ == Kind::ParseSuccess ? static_cast<const ParseResultSuccess*>(this) : nullptr;
}
const CompileResultSuccess* CompileResult::asCompileSuccess() const {
  return kind_ == Kind::CompileSuccess ? static_cast<const CompileResultSuccess*>(this) : nullptr;
}

bool CompileResult::operator==(const CompileResult& other) const {
  // The kinds must be compared first: equals casts its argument to its own class without checking.
  return kind_ == other.kind_ && equals(other);
}

// A failure gives null even when it carries a topLevel of its own, so callers cannot mistake its
// tree for a successful one.
TopLevelPtr successTopLevel(const CompileResult& result) {
  if (auto* p = result.asParseSuccess()) return p->topLevel;
  if (auto* c = result.asCompileSuccess()) return c->topLevel;
  return nullptr;
}

// ---------------------------------------------------------------- failure

CompileResultFailure::CompileResultFailure(std::string errCode_, OrvalinSourcePtr orvalinSource_,
                                           bool isSyntax_, Position position_, std::string expected_,
                                           std::string found_, std::string lexeme_, std::string msg_,
                                           std::vector<std::string> expectedList_, TopLevelPtr topLevel_,
                                           FailurePtr nested_)
    : CompileResult(Kind::Failure),
      errCode(std::move(errCode_)),
      orvalinSource(std::move(orvalinSource_)),
      isSyntax(isSyntax_),
      position(position_),
      expected(std::move(expected_)),
      found(std::move(found_)),
      lexeme(std::move(lexeme_)),
      msg(std::move(msg_)),
      expectedList(std::move(expectedList_)),
      topLevel(std::move(topLevel_)),
      nested(std::move(nested_)) {}

bool CompileResultFailure::equals(const CompileResult& o) const {
  const auto& other = static_cast<const CompileResultFailure&>(o);
  // The tree comes last, so any differing plain field settles the answer before a deep comparison
  // starts.
  if (errCode != other.errCode || !sameSource(orvalinSource, other.orvalinSource) ||
      isSyntax != other.isSyntax || !(position == other.position) || expected != other.expected ||
      found != other.found || lexeme != other.lexeme || msg != other.msg ||
      expectedList != other.expectedList || !sameTree(topLevel, other.topLevel))
    return false;
  if (nested == other.nested) return true;
  if (!nested || !other.nested) return false;
  // Goes through operator== again and so follows the whole chain of nested failures.
  return *nested == *other.nested;
}

size_t CompileResultFailure::hash() const {
  // The tree is left out: equal failures still hash alike, and hashing a
  // whole tree for a diagnostic would cost more than it buys.
  std::hash<std::string> h;
  size_t seed = 0x51;
  seed = cutil::hashCombine(seed, h(errCode));
  seed = cutil::hashCombine(seed, orvalinSource ? h(orvalinSource->text) : 0);
  seed = cutil::hashCombine(seed, orvalinSource ? h(orvalinSource->filename) : 0);
  seed = cutil::hashCombine(seed, isSyntax ? 1 : 2);
  seed = cutil::hashCombine(seed, std::hash<int32_t>()(position.line));
  seed = cutil::hashCombine(seed, std::hash<int32_t>()(position.col));
  seed = cutil::hashCombine(seed, h(expected));
  seed = cutil::hashCombine(seed, h(found));
  seed = cutil::hashCombine(seed, h(lexeme));
  seed = cutil::hashCombine(seed, h(msg));
  for (const auto& e : expectedList) seed = cutil::hashCombine(seed, h(e));
  // Only the presence of a tree is mixed in. Equal failures agree on that, because sameTree never
  // equates null with a tree.
  seed = cutil::hashCombine(seed, topLevel ? 3 : 4);
  // Recurses down the nested chain, as equals does; a field added to this hash must also be
  // compared there.
  seed = cutil::hashCombine(seed, nested ? nested->hash() : 5);
  return seed;
}

// Leaves out topLevel, so two unequal failures can print the same. A missing source prints as an
// empty filename, and a nested failure is written in full inside Some(...).
std::string CompileResultFailure::toString() const {
  std::ostringstream out;
  out << "CompileResultFailure(\n"
      << "  errCode='" << errCode << "',\n"
      << "  filename=" << (orvalinSource ? orvalinSource->filename : std::string()) << ",\n"
      << "  isSyntax=" << (isSyntax ? "true" : "false") << ",\n"
      << "  position=" << position.toString() << ",\n"
      << "  expected='" << expected << "',\n"
      << "  found='" << found << "',\n"
      << "  lexeme='" << lexeme << "',\n"
      << "  msg='" << msg << "',\n"
      << "  expectedList="
      << "List(" << cutil::join(expectedList, ",") << ")"
      << "\n"
      << "  nested=" << (nested ? "Some(" + nested->toString() + ")" : std::string("None")) << "\n)";
  return out.str();
}

// Builds the location line and the source excerpt with its marker, joined without a final line
// break. orvalinSource must not be null here, although hash and toString accept that. Without
// shownPath, the path is resolved from the source's filename.
std::string CompileResultFailure::markFragment(bool color, int contextLines,
                                               const std::optional<std::string>& shownPath) const {
  Painter p{color};
  const std::string& text = orvalinSource->text;
  const std::string& filename = orvalinSource->filename;
  std::string path = shownPath ? *shownPath : Missions::instance().resolveMissionPath(filename);

  const int32_t line = position.line;
  const int32_t col = position.col;
  // The position counts over the file as it lies on disk.
  std::vector<std::string> lines = linesOnDisk(orvalinSource->file()->lead(), text);
  const int32_t numLines = static_cast<int32_t>(lines.size());
  const int width = static_cast<int>(std::to_string(line).size()) + 1;

  std::vector<std::string> out;
  // addFilename
  out.push_back(std::string(static_cast<size_t>(width), ' ') + p.blue("-->") + " " + path + ":" +
                std::to_string(line) + ":" + std::to_string(col));
  // A position past the last line has nothing to show, so only the location line is returned.
  if (line > numLines) return out.front();

  auto addMarkLine = [&](const std::string& s) { out.push_back(p.margin("", width) + " " + s); };
  auto addSourceLine = [&](int32_t n) {
    if (n >= 1 && n <= numLines)
      out.push_back(p.margin(std::to_string(n), width) + " " + lines[static_cast<size_t>(n - 1)]);
  };

  addMarkLine("");
  // addContextLines: the lines before the failure line, then the line itself.
  for (int k = contextLines; k >= 1; --k) addSourceLine(line - k);
  addSourceLine(line);

  if (line >= 1) {
    const std::string& failureLine = lines[static_cast<size_t>(line - 1)];
    // Without a column inside the line, the excerpt is shown with no marker. This check also keeps
    // the count given to markerPad within the line.
    if (col >= 1 && col <= utf16Length(failureLine)) {
      // An empty lexeme still gets one caret. For "let x = 1" with column 5 and lexeme "x", the
      // marker is four blanks and one "^".
      int32_t markLen = std::max<int32_t>(utf16Length(lexeme), 1);
      std::string marker = p.red(std::string(static_cast<size_t>(markLen), '^'));
      addMarkLine(markerPad(failureLine, col - 1) + marker);
    }
  }

  std::string joined;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) joined += "\n";
    joined += out[i];
  }
  return joined;
}

// Puts together the headline, the excerpt, the details that are present and the indented nested
// failure, in that order.
std::string CompileResultFailure::renderFailure(bool color, int contextLines,
                                                const std::optional<std::string>& shownPath) const {
  Painter p{color};
  std::string fragment = markFragment(color, contextLines, shownPath);

  std::vector<std::string> body;
  if (!found.empty()) body.push_back(found);
  if (!expected.empty()) body.push_back("Expected: " + expected);
  // Skipped when it would only repeat the found text printed above.
  if (!msg.empty() && msg != found) body.push_back("msg: " + msg);
  if (!expectedList.empty()) {
    body.push_back("One of the following is possible:");
    for (const auto& e : expectedList) body.push_back("  " + e);
  }

  std::string nestedBlock;
  if (nested) {
    // The nested failure shows just its own line, without context, and no shownPath is passed on,
    // so its path is resolved from its own source. A rendering without a nested failure ends in a
    // line break, hence the trimming of empty lines below.
    std::vector<std::string> nestedLines = cutil::splitLines(nested->renderFailure(color, 0));
    while (!nestedLines.empty() && nestedLines.back().empty()) nestedLines.pop_back();
    for (size_t i = 0; i < nestedLines.size(); ++i) {
      if (i) nestedBlock += "\n";
      // Each level adds four blanks to text that its inner levels have already indented, so a
      // failure two levels down sits eight blanks in.
      nestedBlock += "    " + nestedLines[i];
    }
  }

  std::string result = p.red(isSyntax ? "Syntax error" : "Error") + ":";
  if (!errCode.empty()) result += " " + errCode;
  result += "\n" + fragment + "\n";
  for (size_t i = 0; i < body.size(); ++i) {
    if (i) result += "\n";
    result += body[i];
  }
  // With nothing nested, this leaves the result ending in a line break.
  result += "\n" + nestedBlock;
  return result;
}

// ---------------------------------------------------------------- successes

ParseResultSuccess::ParseResultSuccess(TopLevelPtr topLevel_)
    : CompileResult(Kind::ParseSuccess), topLevel(std::move(topLevel_)) {}

bool ParseResultSuccess::equals(const CompileResult& o) const {
  return sameTree(topLevel, static_cast<const ParseResultSuccess&>(o).topLevel);
}

// A null tree gets a fixed value, matching equals, where two null trees are equal.
size_t ParseResultSuccess::hash() const { return topLevel ? topLevel->hash() : 0x7a; }

std::string ParseResultSuccess::toString() const {
  return "ParseResultSuccess(" + (topLevel ? topLevel->toString() : std::string("null")) + ")";
}

CompileResultSuccess::CompileResultSuccess(TopLevelPtr topLevel_, std::shared_ptr<dsl::NameResolver> nr_,
                                           std::shared_ptr<const dsl::AstValidationInfo> info_,
                                           std::string xml_)
    : CompileResult(Kind::CompileSuccess),
      topLevel(std::move(topLevel_)),
      nr(std::move(nr_)),
      info(std::move(info_)),
      xml(std::move(xml_)) {}

bool CompileResultSuccess::equals(const CompileResult& o) const {
  const auto& other = static_cast<const CompileResultSuccess&>(o);
  // The validation info is compared by value, the resolver below by identity. Two results with
  // equal trees but separate resolvers are therefore unequal.
  const bool sameInfo = info == other.info || (info && other.info && *info == *other.info);
  return sameTree(topLevel, other.topLevel) && nr == other.nr && sameInfo && xml == other.xml;
}

size_t CompileResultSuccess::hash() const {
  size_t seed = topLevel ? topLevel->hash() : 0x7b;
  // Hashes the address, in line with the identity comparison in equals. The hash thus holds only
  // within one run and should not be stored.
  seed = cutil::hashCombine(seed, std::hash<const void*>()(nr.get()));
  seed = cutil::hashCombine(seed, info ? info->hash() : 0x7c);
  seed = cutil::hashCombine(seed, std::hash<std::string>()(xml));
  return seed;
}

// The resolver and the validation info appear as fixed words, so results that differ only in these
// print alike.
std::string CompileResultSuccess::toString() const {
  return "CompileResultSuccess(" + (topLevel ? topLevel->toString() : std::string("null")) +
         ",NameResolver," + "AstValidationInfo," + xml + ")";
}

}  // namespace orvalin::core
