#pragma once
// Small text helpers shared by the compiler, the formatter, the XML writer
// and reader, the documentation generator and the language server.
//
// Three kinds of blank, one helper each:
//  - white space (`isWhiteSpace`): space, \t, \n, \v, \f, \r;
//  - control-trim (`controlTrim`): every character at or below U+0020;
//  - space separators (`isSpaceSeparator`): Unicode Zs, Zl, Zp.
// Texts are UTF-8; widths and lengths count UTF-16 code units.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::cutil {

bool isWhiteSpace(char c);
/// True for the characters of the Unicode categories Zs, Zl and Zp.
bool isSpaceSeparator(char32_t c);
/// Appends the UTF-8 bytes of code point `cp` (at most U+10FFFF).
void appendUtf8(std::string& out, uint32_t cp);

/// Without every character at or below U+0020 at both ends.
std::string controlTrim(std::string_view s);
/// The same, in place: a whole file is trimmed without a copy.
void controlTrimInPlace(std::string& s);
/// controlTrimInPlace, giving the characters it removed at the start.
std::string controlTrimInPlaceGivingLead(std::string& s);
/// Without one double quote at the very start and one at the very end (or
/// before one final line break); each end independently.
std::string unquote(std::string_view s);
/// Without a leading triple quote (''' or """), then without a trailing one.
std::string unquoteTriple(std::string_view s);
std::string trimBegin(std::string_view s);
std::string trimEnd(std::string_view s);
/// Every line through trimEnd; a final "\n" stays.
std::string trimEnds(std::string_view text);
/// Trailing blank lines removed, remaining lines through trimEnd; never ends in "\n".
std::string noTrailingEmptyLines(std::string_view text);
/// Leading and trailing blank lines removed, remaining lines trimmed at both ends.
std::string noLeadingTrailingEmptyLines(std::string_view text);
/// A free-text block without its leading and trailing blank lines and without
/// the indentation (space separators) that its non-blank lines share.
std::string formatFreeContents(std::string_view text);
/// `prefix`, then `text` with every "\n" followed by `prefix`.
std::string indent(std::string_view text, std::string_view prefix);
/// `text` with every `from` replaced by `to`, left to right; an empty `from`
/// replaces nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
/// `s` between double quotes as a literal is shown in labels and messages: a
/// double quote, a backslash, backspace, form feed, line feed, carriage return
/// and tab by their backslash escapes, every other byte below the blank as
/// "\u00XX"; every other byte (DEL and non-ASCII too) as it is.
std::string literalize(std::string_view s);
/// Appends `ch` as literals and character classes show it: tab, line feed and
/// carriage return by their backslash escapes, every other byte below the
/// blank as "\u00XX", every other byte as it is.
void appendEscapedControl(std::string& out, char ch);
/// `text` right-aligned in `width` characters; never cut.
std::string padLeft(std::string_view text, int32_t width);
/// `name` when it ends with `ext` (case-sensitive), else name + ext.
std::string addExtension(std::string_view name, std::string_view ext);
/// Without the last "." of the last path component and what follows it.
std::string removeExtension(std::string_view name);
std::string replaceExtension(std::string_view name, std::string_view ext);
/// `path` with every byte but those a URI path may hold as they are
/// (letters, digits and "-._~!$&'()*+,;=:@/") written as "%XX".
std::string percentEncodePath(std::string_view path);

/// Splits at every "\n"; a text ending in "\n" has a last empty line and the
/// empty text is one empty line.
std::vector<std::string> splitLines(std::string_view text);
namespace detail {
/// Appends the parts, each through `show`, with `sep` between each two.
template <class Parts, class Show>
void appendJoined(std::string& out, const Parts& parts, std::string_view sep, Show&& show) {
  bool first = true;
  for (const auto& part : parts) {
    if (!first) out += sep;
    out += show(part);
    first = false;
  }
}
}  // namespace detail
/// The parts with `sep` between each two (nothing before the first or after
/// the last); `parts` is any range of texts, in its own order.
template <class Parts> std::string join(const Parts& parts, std::string_view sep) {
  size_t size = 0;
  for (const auto& part : parts) size += std::string_view(part).size() + sep.size();
  std::string out;
  out.reserve(size);
  detail::appendJoined(out, parts, sep, std::identity());
  return out;
}
/// The texts that `show` makes of the parts, joined as above.
template <class Parts, class Show> std::string join(const Parts& parts, std::string_view sep, Show&& show) {
  std::string out;
  detail::appendJoined(out, parts, sep, show);
  return out;
}
inline std::string join(std::initializer_list<std::string_view> parts, std::string_view sep) {
  return join<std::initializer_list<std::string_view>>(parts, sep);
}
/// join with "\n".
std::string joinLines(const std::vector<std::string>& lines);

/// `c` with an ASCII capital letter made small; every other byte as it is.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
/// `s` through lower(char): only ASCII letters change.
std::string lower(std::string_view s);
/// `s` with its first byte made capital if it is an ASCII small letter.
std::string upperFirst(std::string_view s);
/// `a == b` ignoring the case of ASCII letters. Inline: the parser compares
/// punctuation with it at nearly every offset.
constexpr bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

/// True when `s` is well-formed UTF-8.
bool isValidUtf8(std::string_view s);
/// `s` with every byte that does not belong to a well-formed UTF-8 sequence
/// replaced by U+FFFD, for echoing outside input in messages.
std::string toValidUtf8(std::string_view s);

}  // namespace orvalin::cutil
