#include "core/info/skarvo/units/UnitsCppParser.h"

#include <cctype>
#include <tuple>

#include "core/cutil/Console.h"
#include "core/cutil/Text.h"
#include "core/info/skarvo/HeaderGrammar.h"
#include "core/parsing/peg/Peg.h"
#include "core/source/Position.h"

namespace orvalin::info {

using namespace orvalin::peg;

namespace {

// The lexical rules: no whitespace inside any of them.
struct UnitsLexer {
  Rule<std::string> letter{"letter"};
  Rule<std::string> digit{"digit"};
  Rule<std::string> identifier{"identifier"};
  Rule<std::string> quotedString{"quotedString"};
  Rule<Unit> noCloseParen{"noCloseParen"};
  UnitsLexer() {
    letter = capture(alt<Unit>(charIn("a-z"), charIn("A-Z")));
    digit = capture(charIn("0-9"));
    identifier =
        capture(seq(alt<Unit>(drop(letter), lit("_")), rep(alt<Unit>(drop(letter), drop(digit), lit("_")))));
    // No escapes: a backslash or a line break inside the quotes is no string.
    quotedString = map(
        seq(lit("\""),
            rep(capture(charsWhile([](char32_t ch) { return ch != U'\n' && ch != U'\\' && ch != U'"'; }, 1))),
            lit("\"")),
        [](std::vector<std::string>&& runs) {
          std::string s;
          for (const std::string& r : runs) s += r;
          return s;
        });
    noCloseParen = rep(charsWhile([](char32_t ch) { return ch != U')'; }, 1));
  }
};

using Decl = std::optional<units::UnitInfo>;

// Declarations come in text order: one cursor walks the text once for all.
core::Position positionAt(Ctx& c, int32_t index) {
  if (auto* cursor = c.userIf<cutil::PositionCursor>()) return cursor->at(index);
  return cutil::computePositionFromIndex(c.input(), index);
}

struct UnitsGrammar {
  UnitsLexer lx;
  P<Unit> ws = header::whitespace();
  // Optional only because the engine needs default-constructible values;
  // a declaration rule yields a unit whenever it succeeds.
  Rule<Decl> baseUnit{"baseUnit"};
  Rule<Decl> unit{"unit"};
  Rule<std::vector<Decl>> unitsParser{"unitsParser"};
  UnitsGrammar() {
    const auto build = [](std::tuple<int32_t, std::string>&& mark, std::string&& name,
                          std::string&& abbreviation, std::optional<std::string>&& base, Ctx& c) {
      return Decl(std::in_place, std::move(name), std::move(base), std::move(abbreviation),
                  positionAt(c, std::get<0>(mark)));
    };
    // The index travels with the identifier, so that it is taken after the
    // whitespace that follows "::".
    const P<std::tuple<int32_t, std::string>> markedId = seq(peg::index(), lx.identifier);
    baseUnit = map(
        wseq(ws, lit("const"), lit("BaseUnit"), lit("Units"), lit("::"), markedId, lit("("), lx.quotedString,
             lit(","), lx.quotedString, opt(wseq(ws, lit(","), lx.identifier)), lit(")"), lit(";")),
        [build](std::tuple<int32_t, std::string>&& mark, std::string&& name, std::string&& abbreviation,
                std::optional<std::string>&&, Ctx& c) {
          return build(std::move(mark), std::move(name), std::move(abbreviation), std::nullopt, c);
        });
    unit = map(wseq(ws, lit("const"), lit("Unit"), lit("Units"), lit("::"), markedId, lit("("),
                    lx.quotedString, lit(","), lx.quotedString,
                    opt(wseq(ws, lit(","), lx.identifier, lx.noCloseParen)), lit(")"), lit(";")),
               build);
    unitsParser = wseq(ws, start(), lit("#"), cut(),
                       charsWhile([](char32_t ch) { return ch != U'\n' && ch != U'\r'; }, 0),
                       rep(alt<Decl>(baseUnit, unit), RepOpts{.ws = ws}), end());
  }
};

const UnitsGrammar& grammar() {
  static const UnitsGrammar g;
  return g;
}

}  // namespace

UnitsCppParser::UnitsCppParser(std::string text) : text_(std::move(text)), cursor_(text_) {}

peg::Result<std::vector<std::optional<units::UnitInfo>>> UnitsCppParser::parseText() const {
  return peg::parse(text_, grammar().unitsParser, {.user = peg::UserCtx::of(&cursor_)});
}

std::optional<std::vector<units::UnitInfo>> UnitsCppParser::parseUnits() {
  const auto r = parseText();
  if (!r) {
    cutil::loaderError("Could not parse: " + r.failure().toString());
    return std::nullopt;
  }
  std::vector<units::UnitInfo> out;
  for (const Decl& d : r.value()) {
    if (!d) continue;
    const units::UnitInfo& u = *d;
    std::optional<std::string> base = u.baseUnit ? std::optional(cutil::lower(*u.baseUnit)) : std::nullopt;
    // A unit without base unit is its own base, and base units are compared
    // as names without "."; such a unit could never be used, and comparing it
    // would stop the compiler. Report it and leave it out.
    if (!base && u.name.find('.') != std::string::npos) {
      const core::Position p = u.position.value_or(core::Position());
      cutil::loaderError("Unit \"" + u.name + "\" at " + std::to_string(p.line) + ":" +
                         std::to_string(p.col) + " is a base unit whose name holds \".\"; it is left out");
      continue;
    }
    out.emplace_back(u.name, std::move(base), u.abbreviation, u.position);
  }
  return out;
}

}  // namespace orvalin::info
