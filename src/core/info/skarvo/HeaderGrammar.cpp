/*
 * Reads component interface headers with parser combinators and yields either a list of namespaces
 * or a bare list of elements. Basic supplies small pieces such as names, strings, numbers and
 * units, and Rules builds declarations, skipped code, includes and namespaces from them.
 * HeaderParser runs the top rule on one text and passes itself along as user context, through
 * which the rules get positions and reach the driver. An include calls back into that driver,
 * which parses the named file with a parser of its own and returns elements to splice in.
 */
#include "core/info/skarvo/HeaderGrammar.h"

#include <memory>
#include <utility>

#include "core/cutil/Text.h"
#include "core/info/skarvo/ElementUriInfoParser.h"

namespace orvalin::info {
namespace header {

using namespace orvalin::peg;

namespace {

// Blanks and comments; block comments nest, "//" inside one means nothing.
ScanResult skipWhitespace(std::string_view in, size_t pos) {
  enum State { Normal, AfterSlash, LineComment, InComment, AfterSlashInComment, AfterStar };
  State state = Normal;
  int depth = 0;
  size_t slashAt = pos;
  for (size_t i = pos; i < in.size(); ++i) {
    const char ch = in[i];
    switch (state) {
      case Normal:
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') break;
        if (ch == '/') {
          slashAt = i;
          state = AfterSlash;
          break;
        }
        return {ScanResult::Match, i};
      case AfterSlash:
        if (ch == '/') {
          state = LineComment;
        } else if (ch == '*') {
          depth = 1;
          state = InComment;
        } else {
          return {ScanResult::Match, slashAt};
        }
        break;
      case LineComment:
        if (ch == '\n') state = Normal;
        break;
      case InComment:
        if (ch == '*') state = AfterStar;
        else if (ch == '/') state = AfterSlashInComment;
        break;
      case AfterSlashInComment:
        if (ch == '*') {
          ++depth;
          state = InComment;
        } else if (ch != '/') {
          state = InComment;
        }
        break;
      case AfterStar:
        if (ch == '/') {
          --depth;
          state = depth == 0 ? Normal : InComment;
        } else if (ch != '*') {
          state = InComment;
        }
        break;
    }
  }
  switch (state) {
    case Normal:
    case LineComment:
      return {ScanResult::Match, in.size()};
    case AfterSlash:
      return {ScanResult::Match, slashAt};
    // The text ended inside a block comment. That is a committed failure, unlike a lone slash,
    // which merely ends the blanks.
    default:
      return {ScanResult::CommittedFail, in.size()};
  }
}

// Through the header's own cursor, so that a header's positions cost one
// pass over its text rather than one pass each.
core::Position positionAt(Ctx& c, int32_t index) {
  if (HeaderParser* parser = c.userIf<HeaderParser>()) return parser->index2position(index);
  return cutil::computePositionFromIndex(c.input(), index);
}

}  // namespace

P<Unit> whitespace() {
  static const P<Unit> ws = scan(skipWhitespace, "\"*/\"");
  return ws;
}

Basic::Basic() {
  digit = capture(charIn("0-9"));
  letter = capture(alt(charIn("a-z"), charIn("A-Z")));
  // Captured whole: blanks and comments between the characters stay inside.
  digits = capture(rep(digit, RepOpts{.min = 1, .ws = ws}));
  identifier = capture(wseq(ws, alt<Unit>(drop(letter), lit("_")),
                            rep(alt<Unit>(drop(letter), drop(digit), lit("_")), RepOpts{.ws = ws})));
  identifierNoCapture = drop(identifier);
  // The blanks after the opening quote are skipped; the rest up to the next
  // quote is the value, line breaks and backslashes included.
  literalString =
      seq(lit("\""), ws, capture(charsWhile([](char32_t ch) { return ch != U'"'; }, 0)), lit("\""));
  // Adjacent literals are joined as in C++: "speed " "limit" gives "speed limit".
  description = map(rep(literalString, RepOpts{.min = 1, .ws = ws}), [](std::vector<std::string>&& parts) {
    std::string joined;
    for (const std::string& p : parts) joined += p;
    return joined;
  });
  descriptionNoCapture = drop(description);
  unitId = wseq(ws, lit("Units"), lit("::"), identifier);
  dotDigits = map(wseq(ws, lit("."), digits), [](std::string&& d) { return "." + d; });
  digitsDot = map(wseq(ws, digits, opt(dotDigits)),
                  [](std::string&& d, std::optional<std::string>&& f) { return f ? d + *f : d; });
  // ".5" takes the first branch, which the lookahead selects, and "12.5" the second, as "12" plus
  // ".5". A sign, if present, is put in front by actualNumber.
  digits2 = alt<std::string>(seq(ahead(lit(".")), dotDigits), digitsDot);
  actualNumber = map(wseq(ws, opt(capture(alt<Unit>(lit("-"), lit("+")))), digits2),
                     [](std::optional<std::string>&& sign, std::string&& n) { return sign ? *sign + n : n; });
  numberNoCapture = drop(actualNumber);
}

Rules::Rules(const Basic& basic) : b(basic) {
  const auto rep0 = [this](const auto& item) { return rep(item, RepOpts{.ws = ws}); };
  const auto rep1 = [this](const auto& item) { return rep(item, RepOpts{.min = 1, .ws = ws}); };

  // Takes the two words in either order, repeated or missing, so it can match nothing.
  staticConst = rep0(alt<Unit>(lit("static"), lit("const")));
  elementType = alt<std::string>(capture(lit("ConfigURI")), capture(lit("BlobURI")), capture(lit("DataURI")),
                                 capture(lit("OutputURI")), capture(lit("RestartConfigURI")),
                                 capture(lit("UniversalURI")));
  stdDataName = map(wseq(ws, lit("StdDataNames"), lit("::"), b.identifier),
                    [](std::string&& id) { return cutil::lower(id); });
  literalStringOrStdDataName = alt<std::string>(b.literalString, stdDataName);

  // The index of the identifier is taken after the whitespace that follows the
  // keyword: both travel in one item so that the whitespace stays consumed.
  const P<std::tuple<int32_t, std::string>> markedId = seq(peg::index(), b.identifier);
  // In ("a", Units::METER) the comma matches but no literal follows; the option then gives the
  // comma back for the unit part to read.
  const P<std::optional<std::string>> optDescription = opt(wseq(ws, lit(","), b.description));
  const P<Unit> extraArgs = rep0(wseq(ws, lit(","), alt<Unit>(b.identifierNoCapture, b.numberNoCapture)));
  const P<Unit> semicolons = rep1(lit(";"));
  // Shared by the three element rules. The position is that of the identifier, not of the keyword,
  // and the result is optional so that it has the same type as skipped code.
  const auto build = [](std::string&& type, std::tuple<int32_t, std::string>&& mark, std::string&& name,
                        std::optional<std::string>&& description, std::string&& unit, Ctx& c) {
    return OptElement(ElementURI{positionAt(c, std::get<0>(mark)), std::move(type),
                                 std::move(std::get<1>(mark)), std::move(name), std::move(description),
                                 std::move(unit)});
  };

  const P<std::string> nameArg = alt<std::string>(
      wseq(ws, ahead(lit("NAME")), lit("NAME"), lit(","), literalStringOrStdDataName), b.literalString);
  genericElementUri = map(wseq(ws, staticConst, elementType, cut(), markedId, lit("("), nameArg,
                               optDescription, lit(","), b.unitId, extraArgs, lit(")"), semicolons),
                          build);
  settingURI = map(wseq(ws, staticConst, capture(lit("SettingURI")), cut(), markedId, lit("("),
                        b.literalString, optDescription, lit(","), b.unitId, extraArgs, lit(")"), semicolons),
                   build);
  stringSettingURI = map(wseq(ws, staticConst, capture(lit("StringSettingURI")), cut(), markedId, lit("("),
                              b.literalString, optDescription, lit(")"), semicolons),
                         [build](std::string&& type, std::tuple<int32_t, std::string>&& mark,
                                 std::string&& name, std::optional<std::string>&& description, Ctx& c) {
                           // This form has no unit argument, so the unit is fixed to "string".
                           return build(std::move(type), std::move(mark), std::move(name),
                                        std::move(description), "string", c);
                         });
  actualElementUri = alt<OptElement>(settingURI, stringSettingURI, genericElementUri);
  // Declarations are tried first, because otherStuff would also take their keyword as a plain
  // identifier.
  elementUri = alt<OptElement>(wseq(ws, ahead(actualElementUri), actualElementUri), otherStuff);

  // ---- skipping --------------------------------------------------------------
  const P<Unit> str = drop(b.literalString);
  token = alt<Unit>(b.identifierNoCapture, b.numberNoCapture, str, lit(";"), lit(","), lit("."), lit("="));
  // Brackets may nest inside a block (argument lists holding calls, braced
  // initialisers); the engine's nesting bound keeps deep nesting finite.
  const P<Unit> content = rep0(alt<Unit>(token, block));
  blockParen = wseq(ws, lit("("), content, lit(")"));
  blockBrack = wseq(ws, lit("{"), content, lit("}"));
  block = alt<Unit>(blockParen, blockBrack);
  const P<Unit> arrayTail =
      wseq(ws, lit("["), charsWhile([](char32_t ch) { return ch != U']'; }, 0), lit("]"), lit("="), lit("{"),
           charsWhile([](char32_t ch) { return ch != U'}'; }, 0), lit("}"));
  // Unlike token, this refuses an identifier at "static", so that skipping stops where the next
  // static declaration begins.
  tokenTrailing = alt<Unit>(wseq(ws, notAhead(lit("static")), b.identifierNoCapture), b.numberNoCapture, str,
                            lit(";"), lit(","), lit("."), lit("="), arrayTail);
  // At least one token is required, since staticConst can match nothing and a round of given_ must
  // advance. "static const int X = 3;" is skipped whole. Neither "}" nor "#" starts a token or
  // block, so skipping also ends at a namespace's close or an include.
  otherStuff = map(wseq(ws, alt<Unit>(wseq(ws, ahead(staticConst), staticConst), pass()), rep1(tokenTrailing),
                        rep0(wseq(ws, block, opt(tokenTrailing)))),
                   [] { return OptElement(); });

  // ---- structure -------------------------------------------------------------
  given_ = map(rep1(elementUri), [](std::vector<OptElement>&& items) {
    Elements out;
    for (OptElement& e : items)
      if (e) out.push_back(std::move(*e));
    return out;
  });
  empty = map(pass(), [] { return Elements(); });
  elementUriSeq = alt<Elements>(wseq(ws, ahead(given_), given_), empty);
  elementUris = map(elementUriSeq, [](Elements&& seq) {
    return HeaderTopLevelPtr(std::make_shared<ElementUriSeq>(std::move(seq)));
  });

  include = map(wseq(ws, lit("#include"), b.literalString), [](std::string&& file, Ctx& c) {
    // The traced re-run of a failed header repeats no include: an include
    // never decides where a parse fails, and its reports were printed already.
    if (c.verbose()) return Elements();
    HeaderParser& parser = c.user<HeaderParser>();
    if (parser.driver() == nullptr) return Elements();
    // The included file may be in progress already, unreadable, or one that opens with a
    // namespace; in each case the include adds no elements.
    const std::optional<HeaderTopLevelPtr> r = parser.driver()->extract(file, parser.file());
    if (r && *r && (*r)->kind() == HeaderTopLevel::Kind::ElementUriSeq)
      return static_cast<const ElementUriSeq&>(**r).seq;
    return Elements();
  });
  // The lookahead demands a real item, because elementUriSeq also matches nothing and could repeat
  // without end. Elements from includes keep their place among the declared ones.
  allElementUris = map(rep0(alt<Elements>(wseq(ws, ahead(elementUri), elementUriSeq), include)),
                       [](std::vector<Elements>&& parts) {
                         Elements out;
                         for (Elements& p : parts)
                           for (ElementURI& e : p) out.push_back(std::move(e));
                         return out;
                       });
  // The component is named by the literal, not by the C++ identifier: namespace Helm { static
  // const Str NAME("helm"); } gives "helm". The cut comes after that declaration, so a failure
  // beyond it no longer just ends the list of namespaces.
  namespace_ =
      map(wseq(ws, lit("namespace"), b.identifierNoCapture, lit("{"), staticConst,
               alt<Unit>(lit("Str"), lit("NameURI")), lit("NAME"), lit("("), b.literalString,
               rep0(wseq(ws, lit(","),
                         alt<Unit>(b.descriptionNoCapture, b.identifierNoCapture, b.numberNoCapture))),
               lit(")"), semicolons, cut(), allElementUris, lit("}")),
          [](std::string&& name, Elements&& elements) {
            return Namespace{std::move(name), std::move(elements)};
          });
  namespaces = map(rep0(namespace_), [](std::vector<Namespace>&& seq) {
    return HeaderTopLevelPtr(std::make_shared<NamespaceSeq>(std::move(seq)));
  });
  // Before the first namespace, lines that start with "#" are passed over, includes among them;
  // includes are followed only inside a namespace.
  preNamespaceIgnore =
      seq(lit("#"), cut(), ws, charsWhile([](char32_t ch) { return ch != U'\n' && ch != U'\r'; }, 0));
  // Looking ahead at the keyword alone, rather than at the whole rule, keeps the bodies and their
  // includes from being parsed twice. A text that opens otherwise gives an element list, the kind
  // that the include rule accepts.
  topLevel = wseq(ws, start(), rep0(preNamespaceIgnore),
                  alt<HeaderTopLevelPtr>(wseq(ws, ahead(lit("namespace")), namespaces), elementUris));
}

const Basic& basic() {
  static const Basic instance;
  return instance;
}

const Rules& rules() {
  static const Rules instance(basic());
  return instance;
}

}  // namespace header

// cursor_ is set up from the member text_, since the parameter has been moved from; text_ must
// therefore be declared before cursor_.
HeaderParser::HeaderParser(std::string text, std::string file, ElementUriInfoParser* driver)
    : text_(std::move(text)), file_(std::move(file)), driver_(driver), cursor_(text_) {}

peg::Result<HeaderTopLevelPtr> HeaderParser::parse() {
  // The parser is the user context: a failure's trace() must run while the
  // caller still holds it.
  return peg::parse(text_, header::rules().topLevel, {.user = peg::UserCtx::of(this)});
}

core::Position HeaderParser::index2position(int32_t index) const { return cursor_.at(index); }

}  // namespace orvalin::info
