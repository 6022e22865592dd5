/*
 * Checks the text helpers by giving each an input and comparing the whole result. Most
 * string-to-string helpers share one table, where small adapters bring functions of other shapes
 * to a single signature; case, joining, padding, UTF-8 validity and space characters have tests of
 * their own. Text outside ASCII is written as byte escapes. A literal is split where a letter such
 * as "b" follows an escape, because a hex escape would otherwise take it in as another digit.
 */
#include "core/cutil/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace orvalin::cutil {
namespace {

// One row of the table: `fn` is the helper or its adapter, and `what` names the row when it fails,
// as many rows share a helper.
struct TextCase {
  const char* what;
  std::function<std::string(const std::string&)> fn;
  std::string input;
  std::string expected;
};

TEST(Text, Helpers) {
  // Fixes the second argument of a two-argument helper. The returned function holds its own copies
  // of `f` and `e`, so it stays valid after this call has ended.
  const auto ext = [](auto f, std::string e) { return [f, e](const std::string& s) { return f(s, e); }; };
  // Adapts a helper that changes its argument: it works on a copy, since the table passes a const
  // string, and the changed copy is the result.
  const auto inPlace = [](auto f) {
    return [f](const std::string& s) {
      std::string t = s;
      f(t);
      return t;
    };
  };
  // For formatFreeContents, the smallest indent of the non-blank lines is removed from each:
  // indents of 4, 2 and 6 become 2, 0 and 4. Spaces and no-break spaces count one each, a tab ends
  // the indent. The exact characters of the first smallest indent are what is removed, so an
  // equally wide one in another order stays. For unquoteTriple, five quotes lose the opening
  // three, and the two left are too few to close. For replaceAll, "aaaaa" is matched at 0 and 2,
  // and the last "a" is copied, giving "aaa".
  const TextCase cases[] = {
      {"unquote both ends", unquote, "\"ab\"", "ab"},
      {"unquote one quote", unquote, "\"", ""},
      {"unquote start only", unquote, "\"ab", "ab"},
      {"unquote end only", unquote, "ab\"", "ab"},
      {"unquote keeps inner quotes", unquote, "\"a\"b\"", "a\"b"},
      {"unquote before a final line break", unquote, "\"ab\"\n", "ab\n"},
      {"unquote empty", unquote, "", ""},
      {"unquoteTriple six quotes", unquoteTriple, "\"\"\"\"\"\"", ""},
      {"unquoteTriple five quotes", unquoteTriple, "\"\"\"\"\"", "\"\""},
      {"unquoteTriple mixed ends", unquoteTriple, "'''text\"\"\"", "text"},
      {"unquoteTriple apostrophes", unquoteTriple, "'''a b'''", "a b"},
      {"unquoteTriple before a final line break", unquoteTriple, "\"\"\"x\"\"\"\n", "x\n"},
      {"unquoteTriple no quotes", unquoteTriple, "plain", "plain"},
      {"trimBegin", trimBegin, " \t\r\n\v\fa b ", "a b "},
      {"trimBegin keeps other controls", trimBegin, "\x01 a", "\x01 a"},
      {"trimEnd", trimEnd, " a b \t\n", " a b"},
      {"trimEnds keeps the final line feed", trimEnds, "a \t\nb\t \n", "a\nb\n"},
      {"trimEnds CR is white space", trimEnds, "a\r\nb", "a\nb"},
      {"noTrailingEmptyLines", noTrailingEmptyLines, "\n a  \nb \n \n\t\n", "\n a\nb"},
      {"noTrailingEmptyLines of blank lines", noTrailingEmptyLines, " \n\n \t", ""},
      {"noLeadingTrailingEmptyLines", noLeadingTrailingEmptyLines, "\n \n  a \n\n b\n\n", "a\n\nb"},
      {"formatFreeContents of blank lines", formatFreeContents, "\n  \n\t\n", ""},
      {"formatFreeContents common indent", formatFreeContents, "\n    a\n  b\n      c\n\n", "  a\nb\n    c"},
      {"formatFreeContents first of equal indents", formatFreeContents,
       "\xc2\xa0 a\n \xc2\xa0"
       "b",
       "a\n \xc2\xa0"
       "b"},
      {"formatFreeContents no-break space counts", formatFreeContents, "\xc2\xa0\xc2\xa0x\n\xc2\xa0y",
       "\xc2\xa0x\ny"},
      {"formatFreeContents tabs unchanged", formatFreeContents, "\n\ta\n\t\tb\n", "\ta\n\t\tb"},
      {"formatFreeContents inner blank line shorter than indent", formatFreeContents, "    a\n  \n    b",
       "a\n  \nb"},
      {"formatFreeContents one line", formatFreeContents, "\xc2\xa0 \ta b ", "\ta b "},
      {"formatFreeContents one line among blank ones", formatFreeContents, "\n \n\t\n   x y\n  \n", "x y"},
      {"formatFreeContents two lines, one indented", formatFreeContents, "\n  x\n\n    y\n", "x\n\n  y"},
      {"indent", ext(indent, "> "), "a\nb", "> a\n> b"},
      {"indent empty", ext(indent, "> "), "", "> "},
      {"indent final break", ext(indent, "--"), "a\n", "--a\n--"},
      {"replaceAll left to right, not again", [](const std::string& s) { return replaceAll(s, "aa", "a"); },
       "aaaaa", "aaa"},
      {"replaceAll by a longer text", [](const std::string& s) { return replaceAll(s, "\n", "\n# "); },
       "a\nb\n", "a\n# b\n# "},
      {"replaceAll of nothing", [](const std::string& s) { return replaceAll(s, "", "x"); }, "ab", "ab"},
      {"addExtension present", ext(addExtension, ".orvalin"), "m.orvalin", "m.orvalin"},
      {"addExtension case-sensitive", ext(addExtension, ".orvalin"), "m.ORVALIN", "m.ORVALIN.orvalin"},
      {"removeExtension last dot", removeExtension, "archive.tar.gz", "archive.tar"},
      {"removeExtension dot name", removeExtension, ".hidden", ""},
      {"removeExtension dots in directories", removeExtension, "version.2/mission", "version.2/mission"},
      {"removeExtension in last component", removeExtension, "a.b/c.d", "a.b/c"},
      {"replaceExtension", ext(replaceExtension, ".ox"), "m.orvalin", "m.ox"},
      {"replaceExtension without dot", ext(replaceExtension, ".ox"), "dir/m", "dir/m.ox"},
      {"replaceExtension a.b.orvalin", ext(replaceExtension, ".ox"), "a.b.orvalin", "a.b.ox"},
      {"controlTrim", controlTrim, "\x01\x1f a \x7f\n\t", "a \x7f"},
      {"controlTrimInPlace", inPlace(controlTrimInPlace), "\x01\x1f a \x7f\n\t", "a \x7f"},
      {"controlTrimInPlace all trimmed", inPlace(controlTrimInPlace), " \n\t", ""},
      {"controlTrimInPlace nothing to trim", inPlace(controlTrimInPlace), "a b", "a b"},
      {"toValidUtf8 keeps valid text", toValidUtf8, "a\xc3\xa9\xf0\x9f\x98\x80", "a\xc3\xa9\xf0\x9f\x98\x80"},
      {"toValidUtf8 replaces stray bytes", toValidUtf8,
       "a\xff"
       "b\xc3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"toValidUtf8 replaces overlong forms", toValidUtf8, "\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.input), c.expected) << c.what;
}

TEST(Text, AsciiCase) {
  // Only A to Z change: the bytes next to them ("@", "[", "`", "{") and
  // those of other letters stay.
  EXPECT_EQ(lower("AZaz@[`{ \xC3\x84Q"), "azaz@[`{ \xC3\x84q");
  EXPECT_EQ(upperFirst("mission"), "Mission");
  EXPECT_EQ(upperFirst("Mission"), "Mission");
  EXPECT_EQ(upperFirst(""), "");
  EXPECT_EQ(upperFirst("\xC3\xA4s"), "\xC3\xA4s");
  // "{" follows "z" directly, and clearing its case bit would give "[", so this row guards the
  // upper end of the letter range.
  EXPECT_EQ(upperFirst("{a"), "{a");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The last row needs the ASCII check too: bytes 84 and A4 differ only in the case bit, so a
  // comparison that ignored that bit everywhere would call the two letters the same.
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"", "", true},
      {"@", "`", false},  // they differ in the case bit alone
      {"[", "{", false},
      {"abc", "ab", false},
      {"\xC3\x84", "\xC3\xA4", false},  // no case outside ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(sameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(Text, JoinTakesAnyRangeOfTexts) {
  EXPECT_EQ(join(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(join(std::vector<std::string>{"a"}, ", "), "a");
  // Empty parts keep their separators: three parts give two commas, whatever they hold.
  EXPECT_EQ(join(std::vector<std::string>{"", "b", ""}, ","), ",b,");
  // The set hands over its elements sorted, hence "a" first; join keeps the order of the range it
  // is given.
  EXPECT_EQ(join(std::set<std::string>{"b", "a"}, ", "), "a, b");
  // A braced list has no type from which a template could deduce a range, so this line also checks
  // that join can be called with one at all.
  EXPECT_EQ(join({"x", "y"}, ""), "xy");
  // Each part through a function; an empty result still takes its separator.
  EXPECT_EQ(join(std::vector<int>{1, 0, 2}, "/", [](int n) { return n ? std::to_string(n) : ""; }), "1//2");
  EXPECT_EQ(join(std::vector<int>{}, "/", [](int n) { return std::to_string(n); }), "");
}

TEST(Text, PadLeftCountsUtf16Units) {
  struct Case {
    std::string text;
    int32_t width;
    std::string expected;
  };
  // The width is a minimum: longer text is never cut, and a negative width adds nothing. Counting
  // bytes would fail the last two rows: the two-byte letter would get no space at width 2, nor the
  // four-byte character at width 3.
  const Case cases[] = {
      {"7", 3, "  7"},
      {"1234", 3, "1234"},
      {"", 2, "  "},
      {"x", -1, "x"},
      {"\xc3\xa9", 2, " \xc3\xa9"},                  // one unit
      {"\xf0\x9f\x98\x80", 3, " \xf0\x9f\x98\x80"},  // two units
  };
  for (const auto& c : cases) EXPECT_EQ(padLeft(c.text, c.width), c.expected) << c.text;
}

TEST(Text, Utf8Validity) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("\xe2\x82\xac"));
  // These three bytes have the right lead and continuation form, so only a check of the decoded
  // value, U+D800, can refuse them. The same holds for the next line, which decodes to U+110000.
  EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));      // a surrogate
  EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(isValidUtf8("\xe2\x82"));          // cut short
  // ASCII is checked several bytes at a time: a fault at every offset of
  // such a run, and the sequences that end and start one, are still seen.
  for (size_t at = 0; at <= 17; ++at) {
    const std::string ascii(at, 'a');
    // ASCII follows the stray byte as well, so a check that looks only at the start or the end of
    // the text would miss it.
    EXPECT_FALSE(isValidUtf8(ascii + "\x80" + ascii)) << at;
    // The lead byte announces three bytes where two are left, so the check has to compare with the
    // end of the text before it reads on.
    EXPECT_FALSE(isValidUtf8(ascii + "\xe2\x82")) << at;
    EXPECT_FALSE(isValidUtf8(ascii + "\xed\xa0\x80" + "abcdefgh")) << at;
    // The three-byte sequence moves the start of the second run, so that run begins at changing
    // offsets too; the text then ends exactly with a complete sequence.
    EXPECT_TRUE(isValidUtf8(ascii + "\xe2\x82\xac" + ascii + "\xc3\xa9")) << at;
    EXPECT_TRUE(isValidUtf8(ascii)) << at;
  }
}

TEST(Text, SpaceSeparators) {
  // The line and paragraph separators U+2028 and U+2029 count here, beside the space characters
  // proper.
  for (char32_t c : {U'\u0020', U'\u00A0', U'\u1680', U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F',
                     U'\u205F', U'\u3000'})
    EXPECT_TRUE(isSpaceSeparator(c)) << static_cast<uint32_t>(c);
  // Tab and line feed are control characters and do not count, which agrees with
  // formatFreeContents leaving tabs in place. U+200B has no width and is no separator despite its
  // place right after U+200A.
  for (char32_t c : {U'\t', U'\n', U'\u200B', U'a', U'\u0085'})
    EXPECT_FALSE(isSpaceSeparator(c)) << static_cast<uint32_t>(c);
}

}  // namespace
}  // namespace orvalin::cutil
