#pragma once
// The token rules of Orvalin: reserved words, character classes, identifiers,
// numbers, unit names, quoted strings and long strings.
//
// Token rules read no whitespace or comments: hand them to `ws::terminal`,
// which reads the text around the token and keeps the rule's value as the
// lexeme. Every rule is a named engine rule (its trace name in quotes below),
// built once and shared; none has a commit point, so a failed rule always lets
// its caller try another alternative from the same offset. Character classes
// are ASCII only. Each rule yields the text it matched, except `quotedId`
// (escapes decoded) and `nan` (always "NaN"). The token rules are engine
// lexemes (peg/CharRun.h, peg/Delimited.h): the quiet run reads each in one
// loop over tables worked out from its own rules, and a token around one
// asks it whether its value is the text read.
//
// Expected items at a failure offset, as the engine renders them: "[a-z]",
// "[A-Z]", "[0-9]", single characters literalized ("\"_\"", "\"$\"", ...),
// the escape class "[btnfr'\\\\\"]", and the delimiters of strings.
#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/peg/Peg.h"

namespace orvalin::lx {

// ---- reserved words ----------------------------------------------------------

/// The forty reserved words, ascending by character code.
const std::vector<std::string>& reservedWords();
/// Exact, case-sensitive membership in `reservedWords()`.
bool isReservedWord(std::string_view word);

/// "Keyword": succeeds (consuming it) exactly when the longest run of
/// identifier characters at the offset is a reserved word. Meant for negative
/// look-aheads; a failure leaves no expected item (the reserved words are
/// never offered as what could stand there) and traces show it by its name.
const peg::P<peg::Unit>& Keyword();

// ---- character classes -------------------------------------------------------

const peg::P<std::string>& lowercase();  ///< "lowercase": [a-z]
const peg::P<std::string>& uppercase();  ///< "uppercase": [A-Z]
const peg::P<std::string>& letter();     ///< "letter": lowercase, else uppercase
const peg::P<std::string>& digit();      ///< "digit": [0-9]
/// "idChar": a letter, a digit, "_" or "." (not "$"). The look-ahead that ends
/// keywords, reserved words and "NaN".
const peg::P<std::string>& idChar();
/// The same class as a byte test (for keyword choices).
bool isIdCharByte(char b);

// ---- identifiers -------------------------------------------------------------

/// "identifier": not at a reserved word; a letter, "_" or "$"; then letters,
/// digits, "_", "." and "$".
const peg::P<std::string>& identifier();
/// "dollarId": "$" and one or more letters or "_" (digits end it).
const peg::P<std::string>& dollarId();
/// "string": one or more letters; reserved words included.
const peg::P<std::string>& string();
/// "behaviorId": not at a reserved word; one or more letters, digits, "_", ":".
const peg::P<std::string>& behaviorId();
/// "filename4insert": not at a reserved word; one or more letters, digits,
/// "_", "/", ".".
const peg::P<std::string>& filename4insert();

// ---- numbers and unit names --------------------------------------------------

/// "number": `actualNumber`, else `nan`.
const peg::P<std::string>& number();
/// "actualNumber": optional "-" or "+", then `digits2`. No exponent.
const peg::P<std::string>& actualNumber();
/// "digits2": "." followed by digits (`dotDigits`), else `digitsDot`.
const peg::P<std::string>& digits2();
/// "dotDigits": "." and `digits`.
const peg::P<std::string>& dotDigits();
/// "digitsDot": `digits`, optionally followed by `dotDigits`.
const peg::P<std::string>& digitsDot();
/// "digits": one or more ASCII digits, no sign.
const peg::P<std::string>& digits();
/// "nan": n, a, n in any letter case, not followed by an identifier
/// character; yields "NaN".
const peg::P<std::string>& nan();
/// "unitName": not at a reserved word; a letter, "%" or "1"; then letters,
/// digits, "_", "/", "-".
const peg::P<std::string>& unitName();

// ---- quoted strings ----------------------------------------------------------

/// "quotedId": a double quote, pieces, a double quote, on one line. Yields the
/// two quotes around the content with every escape (\b \t \n \f \r \' \\ \")
/// replaced by its character.
const peg::P<std::string>& quotedId();
/// "piece": `escapedChars`, else `otherChars`.
const peg::P<std::string>& piece();
/// "escapedChars": one or more `escapedChar`, decoded and joined.
const peg::P<std::string>& escapedChars();
/// "escapedChar": a backslash and one escape letter, decoded.
const peg::P<std::string>& escapedChar();
/// "otherChars": a run of characters other than line feed, "\\" and "\"".
const peg::P<std::string>& otherChars();

// ---- long strings ------------------------------------------------------------

/// "longString": `longString0` with "'''", else with "\"\"\"". Yields the long
/// string as written, delimiters and escapes included.
const peg::P<std::string>& longString();
/// "longString0": the delimiter, `longStringItem`s, the same delimiter.
/// `delim` is "'''" or "\"\"\"" (anything else throws std::invalid_argument).
const peg::P<std::string>& longString0(std::string_view delim);
/// "longStringItem": `longStringChar`, else `escapeSeq`, else one quote
/// character that does not begin the delimiter.
const peg::P<peg::Unit>& longStringItem(std::string_view delim);
/// "longStringChar": a run of characters other than "\\" and the quote
/// character of the delimiter.
const peg::P<peg::Unit>& longStringChar(std::string_view delim);
/// "escapeSeq": a backslash and any one character.
const peg::P<peg::Unit>& escapeSeq();

}  // namespace orvalin::lx
