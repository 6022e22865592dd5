#pragma once
// The grammar of a component interface header: a small C++ subset that knows
// namespace blocks opened by a name constant, element declarations and quoted
// include lines, and steps over every other declaration token by token.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/info/skarvo/HeaderTopLevel.h"
#include "core/parsing/peg/Peg.h"
#include "core/source/Position.h"

namespace orvalin::info {

class ElementUriInfoParser;

namespace header {

/// Blanks, tabs, line breaks, "//" line comments and nesting "/* */" block
/// comments. Never fails except on input that ends inside a block comment,
/// which fails committed at the end, expecting "*/". Shared by the unit-table
/// scanner, whose sources follow the same comment rules.
peg::P<peg::Unit> whitespace();

using OptElement = std::optional<ElementURI>;
using Elements = std::vector<ElementURI>;

/// The lexical rules (identifiers, numbers, string literals, descriptions,
/// unit references), with the header whitespace between their parts.
struct Basic {
  peg::P<peg::Unit> ws = whitespace();
  peg::Rule<std::string> digit{"digit"};
  peg::Rule<std::string> letter{"letter"};
  peg::Rule<std::string> digits{"digits"};
  peg::Rule<std::string> identifier{"identifier"};
  peg::P<peg::Unit> identifierNoCapture;
  peg::Rule<std::string> literalString{"literalString"};
  peg::Rule<std::string> description{"description"};
  peg::P<peg::Unit> descriptionNoCapture;
  peg::Rule<std::string> unitId{"unitId"};
  peg::Rule<std::string> dotDigits{"dotDigits"};
  peg::Rule<std::string> digitsDot{"digitsDot"};
  peg::Rule<std::string> digits2{"digits2"};
  peg::Rule<std::string> actualNumber{"actualNumber"};
  peg::P<peg::Unit> numberNoCapture;
  Basic();
};

/// The structural and declaration rules.
struct Rules {
  const Basic& b;
  peg::P<peg::Unit> ws = b.ws;
  peg::Rule<peg::Unit> staticConst{"staticConst"};
  peg::Rule<std::string> elementType{"elementType"};
  peg::Rule<std::string> stdDataName{"stdDataName"};
  peg::Rule<std::string> literalStringOrStdDataName{"literalStringOrStdDataName"};
  peg::Rule<OptElement> genericElementUri{"genericElementUri"};
  peg::Rule<OptElement> settingURI{"settingURI"};
  peg::Rule<OptElement> stringSettingURI{"stringSettingURI"};
  peg::Rule<OptElement> actualElementUri{"actualElementUri"};
  peg::Rule<OptElement> elementUri{"elementUri"};
  peg::Rule<HeaderTopLevelPtr> topLevel{"topLevel"};
  peg::Rule<peg::Unit> preNamespaceIgnore{"preNamespaceIgnore"};
  peg::Rule<HeaderTopLevelPtr> namespaces{"namespaces"};
  peg::Rule<Namespace> namespace_{"namespace"};
  peg::P<Elements> allElementUris;
  peg::Rule<Elements> include{"include"};
  peg::Rule<HeaderTopLevelPtr> elementUris{"elementUris"};
  peg::Rule<Elements> elementUriSeq{"elementUriSeq"};
  peg::Rule<Elements> given_{"given_"};
  peg::Rule<Elements> empty{"empty"};
  peg::Rule<OptElement> otherStuff{"otherStuff"};
  peg::Rule<peg::Unit> tokenTrailing{"tokenTrailing"};
  peg::Rule<peg::Unit> token{"token"};
  peg::Rule<peg::Unit> block{"block"};
  peg::Rule<peg::Unit> blockParen{"blockParen"};
  peg::Rule<peg::Unit> blockBrack{"blockBrack"};
  explicit Rules(const Basic& basic);
};

/// The rule sets, built once and shared by every parse (they are immutable).
const Basic& basic();
const Rules& rules();

}  // namespace header

/// The parser of one header: its text, the file it was read from and the
/// driver that follows its include lines.
class HeaderParser {
 public:
  HeaderParser(std::string text, std::string file, ElementUriInfoParser* driver);
  // The cursor points into the text.
  HeaderParser(const HeaderParser&) = delete;
  HeaderParser& operator=(const HeaderParser&) = delete;
  /// Runs `topLevel` over the whole text from index 0, quietly.
  peg::Result<HeaderTopLevelPtr> parse();
  /// Line and column (from 1) of a UTF-16 offset in the header's text.
  core::Position index2position(int32_t index) const;

  const std::string& text() const { return text_; }
  const std::string& file() const { return file_; }
  ElementUriInfoParser* driver() const { return driver_; }

 private:
  std::string text_;
  std::string file_;
  ElementUriInfoParser* driver_;
  mutable cutil::PositionCursor cursor_;
};

}  // namespace orvalin::info
