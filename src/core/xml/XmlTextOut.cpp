// The parts of the text output that run rarely: free text with margin marks,
// escaping, characters XML cannot carry, comments.
#include "core/xml/XmlTextOut.h"

#include "core/source/SourceText.h"

namespace orvalin::xml {

void XmlTextOut::freeText(std::string_view s) {
  if (skipBlanks_) {
    const std::string_view rest = firstText(s);
    if (rest.empty()) return;
    s = rest;
  }
  // An equal position means nothing was written since the last free text stopped at a line start:
  // its provisional blanks are taken back and the line is decided again, keeping its cuts and held
  // blanks. Otherwise this text starts mid-line, and a leading "|" is plain text.
  if (line_.open && line_.end == pos()) {
    buf_.shrink(line_.start - flushed_);
    pending_ = 0;
  } else {
    line_.open = false;
  }
  cutLines(s, margins_.size(), false);
}

void XmlTextOut::ownPassText(std::string_view s) {
  // With a limit of 1, only the pass pushed here can cut: "||a" loses one mark and keeps the other
  // as a character reference.
  margins_.push_back(indent_);
  line_.open = true;
  line_.afterLineFeed = true;
  line_.cuts = 0;
  line_.held.clear();
  cutLines(s, 1, true);
  margins_.pop_back();
}

void XmlTextOut::cutLines(std::string_view s, size_t passes, bool protect) {
  size_t i = 0;
  while (i < s.size()) {
    if (line_.open) {
      const char c = s[i];
      if (c == '|' && line_.cuts < passes) {
        ++line_.cuts;
        // Blanks before a mark go with it; only those after the last cut are kept.
        line_.held.clear();
        ++i;
        continue;
      }
      if (textout::blank(c) && c != '\n' && c != '\r') {
        line_.held += c;
        ++i;
        continue;
      }
      openLine();
      line_.open = false;
      if (c == '|' && protect) {
        // No pass around it may cut the line there.
        text("&#124;");
        ++i;
        continue;
      }
    }
    size_t e = i;
    while (e < s.size() && s[e] != '\n' && s[e] != '\r') ++e;
    text(s.data() + i, e - i);
    if (e == s.size()) break;
    if (s[e] == '\n') lineFeed();
    else text("\r", 1);
    line_.open = true;
    line_.afterLineFeed = s[e] == '\n';
    line_.cuts = 0;
    line_.held.clear();
    i = e + 1;
  }
  if (line_.open) {
    // Taken before openLine so that it leaves out the provisional blanks, while end counts them,
    // pending ones included.
    line_.start = flushed_ + buf_.size();
    openLine();
    line_.end = pos();
  }
}

void XmlTextOut::openLine() {
  // Counted from the innermost pass: with margins_ of 4 and 8, one cut indents by 8, two cuts by
  // 4.
  if (line_.afterLineFeed) pending_ = line_.cuts == 0 ? indent_ : margins_[margins_.size() - line_.cuts];
  else pending_ = 0;
  if (!line_.held.empty()) text(line_.held);
}

void XmlTextOut::leftMarginLines(std::string_view block) {
  skipBlanks_ = false;
  for (size_t i = 0, nl; (nl = block.find('\n', i)) != std::string_view::npos; i = nl + 1) {
    line_.open = false;
    // lineFeed leaves the depth's blanks pending, which would push the next line off the left
    // margin.
    pending_ = 0;
    const std::string_view code(block.data() + i, nl - i);
    if (code.find('\r') != std::string_view::npos) freeText(code);
    else text(code);
    lineFeed();
  }
  // Blank lines that end the block thus survive the trimming of the body around it.
  floor_ = flushed_ + buf_.size();
}

void XmlTextOut::escapedMarked(std::string_view text, bool attr, unsigned marks) {
  // Must come before the text is written, as it records the current end of the buffer as where the
  // later search starts.
  suspect(text, marks);
  std::string escapedText;
  // Line breaks and tabs are among the unusual bytes.
  if ((marks & (textout::kEscape | textout::kUnusual)) || (attr && (marks & textout::kQuote))) {
    escapedText = attr ? Orvalin2Xml::escapeAttr(text) : Orvalin2Xml::escapeValue(text);
    text = escapedText;
  }
  if (marks & textout::kBar) return freeText(text);
  put(text);
}

void XmlTextOut::refuseUncarried(std::string_view value, const ast::Terminal& token) const {
  std::optional<GenerationError> e = Orvalin2Xml::forbiddenIn(value);
  if (!e) return;
  int32_t at = token.index();
  // A string without escapes is a view of the source, quotes included.
  const std::string_view lexeme = token.lexeme();
  if (lexeme.data() >= source_.data() && lexeme.data() + lexeme.size() <= source_.data() + source_.size())
    at += 1 + core::utf16Length(value.substr(0, value.find(e->offendingBytes())));
  throw GenerationError(e->errCode(), e->what(), at).withOffendingBytes(e->offendingBytes());
}

void XmlTextOut::comments(std::string_view ws) {
  const std::string text = Orvalin2Xml::doComments(ws);
  const unsigned marks = textout::scanText(text);
  suspect(text, marks);
  if (marks & textout::kBar) return freeText(text);
  put(text);
}

}  // namespace orvalin::xml
