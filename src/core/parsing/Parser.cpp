#include "core/parsing/Parser.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

#include "core/parsing/Lx.h"
#include "core/parsing/Ws.h"
#include "core/parsing/parser/Statements.h"

namespace orvalin::parser {

using namespace peg;
using ast::make;

// ---- accumulators ------------------------------------------------------------

void Accumulators::reset() {
  insertTypes.clear();
  invokedBehaviorIds.clear();
  usedUnitNames.clear();
  otherPrefixes.clear();
}

namespace {
// The accumulators of the parse running on this thread. Outside a parse the
// writers fill a scratch set: a failure's verbose re-run may come long after
// its parse returned, and what it writes is never read.
thread_local Accumulators* tCurrent = nullptr;
thread_local Accumulators tScratch;
}  // namespace

Accumulators& accumulators(Ctx&) { return tCurrent != nullptr ? *tCurrent : tScratch; }

AccumulatorScope::AccumulatorScope(Accumulators& acc) : previous_(tCurrent) { tCurrent = &acc; }
AccumulatorScope::~AccumulatorScope() { tCurrent = previous_; }

std::string_view detail::wordAt(std::string_view text, size_t pos) {
  const size_t p = ws::skipTrivia(text, pos);
  size_t q = p;
  while (q < text.size() && lx::isIdCharByte(text[q])) ++q;
  return text.substr(p, q - p);
}

bool detail::mayBeColonPrefix(std::string_view text, size_t pos) {
  size_t p = ws::skipTrivia(text, pos);
  const size_t start = p;
  while (p < text.size() && (std::isalnum(static_cast<unsigned char>(text[p])) != 0 ||
                             text[p] == '_' || text[p] == '.' || text[p] == '$'))
    ++p;
  if (p == start) return false;
  p = ws::skipTrivia(text, p);
  return p < text.size() && text[p] == ':';
}

// ---- token rules ---------------------------------------------------------------

P<Terminal> kw(std::string_view word) { return ws::keyword(word); }

P<std::string> ov(std::string_view s) {
  // Every punctuation text of the grammar is ASCII without letters, so the
  // ASCII case-insensitive literal accepts exactly what a Unicode one would.
  const auto lower = [](char b) { return b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b; };
  return shortcut(named("ov", capture(ilit(s))),
                  [text = std::string(s), lower](std::string_view in, size_t pos, std::string* out) {
                    if (in.size() - pos < text.size()) return QuickResult{QuickResult::NoMatch, pos};
                    for (size_t k = 0; k < text.size(); ++k)
                      if (lower(in[pos + k]) != lower(text[k]))
                        return QuickResult{QuickResult::NoMatch, pos};
                    if (out != nullptr) out->assign(in.data() + pos, text.size());
                    return QuickResult{QuickResult::Match, pos + text.size()};
                  },
                  1);
}

P<Terminal> tok(std::string_view s) { return ws::terminal(ov(s)); }

namespace {

bool isServiceName(const Terminal& t) {
  std::string lower(t.lexeme());
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ast::contains(ast::sendDataServices(), lower);
}

template <class Base, class T>
P<Ptr<Base>> widen(const Rule<Ptr<T>>& r) {
  return map(r, [](Ptr<T>&& p) -> Ptr<Base> { return p; });
}

/// The parts of a run mode after "in".
struct InMode {
  int which = 0;  // 0 parallel, 1 progression, 2 sequence
  Terminal word;
  std::optional<Ptr<ast::RepeatGetsChoice>> repeat;
};

}  // namespace

P<Ptr<ast::IdGetsString>> Grammar::idGetsString(std::string_view keyword,
                                                 std::optional<std::string> label) const {
  P<Terminal> str = label ? opaque(quotedId, *label) : quotedId;
  return named("idGetsString",
               map(seq(kw(keyword), cut(), tok("="), cut(), str),
                   [](Terminal&& k, Terminal&& gets, Terminal&& s) {
                     return make<ast::IdGetsString>(std::move(k), std::move(gets), std::move(s));
                   }));
}

// ---- the grammar ---------------------------------------------------------------

Grammar::Grammar() {
  identifier = ws::terminal(lx::identifier());
  quotedId = ws::terminal(lx::quotedId());
  digits = ws::terminal(lx::digits());
  description = ws::terminal(lx::longString());
  string = ws::terminal(lx::string());
  behaviorId = opaque(named("behaviorId", ws::terminal(lx::behaviorId())), "<:behaviorId");

  const P<ast::OptTerminal> optDescription = opt(guarded(description, "'\""));

  // ---- shared clauses --------------------------------------------------------
  unit = map(opaque(named("unit", ws::terminal(lx::unitName())), "<:unit"),
             [](Terminal&& t, Ctx& c) {
               accumulators(c).usedUnitNames.emplace(t.lexeme());
               return std::move(t);
             });
  serviceName = opaque(named("serviceName", filter(identifier, isServiceName)), "<:serviceName");
  service = map(seq(kw("service"), cut(), tok("="), cut(), serviceName),
                [](Terminal&& k, Terminal&& gets, Terminal&& name) {
                  return make<ast::Service>(std::move(k), std::move(gets), std::move(name));
                });
  withUnits = map(seq(tok("~"), cut(), unit), [](Terminal&& k, Terminal&& u) {
    return make<ast::WithUnits>(std::move(k), std::move(u));
  });
  arrayAccess = map(seq(tok("["), alt(digits, identifier), tok("]")),
                    [](Terminal&& l, Terminal&& index, Terminal&& r) {
                      return make<ast::ArrayAccessType>(std::move(l), std::move(index),
                                                        std::move(r));
                    });

  exprParser::detail::define(expr, *this);

  qidOrIdExpression = alt(widen<ast::QidOrIdExpression>(expr.customUriExpression),
                          widen<ast::QidOrIdExpression>(expr.idExpression));

  // Every statement begins with its keyword: assign, touch, aggregate,
  // behavior, call, insert, readData, readDatum, sendData, syslog, macro.
  statementList = rep(guarded(maTypeChoice, "abcimrst"));

  // ---- sections --------------------------------------------------------------
  auto section = [this](std::string_view keyword) {
    return map(seq(kw(keyword), cut(), tok("{"), rep(guarded(defineArg, kIdentFirst)), tok("}")),
               [](Terminal&& k, Terminal&& open, std::vector<Ptr<ast::DefineArgType>>&& args,
                  Terminal&& close) {
                 return make<ast::DefineArgs>(std::move(k), std::move(open), std::move(args),
                                              std::move(close));
               });
  };
  defineArgs = section("arguments");
  defineOutput = section("output");
  defineArg = alt(seq(ahead(seq(identifier, tok("="))), defineArgNoArray), defineArgArray.p());
  defineArgNoArray = map(seq(identifier, tok("="), expr.defineArgExpression, optDescription),
                         [](Terminal&& name, Terminal&& gets, ast::ExprPtr&& value,
                            ast::OptTerminal&& desc) {
                           return make<ast::DefineArgType>(std::move(name), std::nullopt,
                                                           std::move(gets), std::move(value),
                                                           std::move(desc));
                         });
  defineArgArray =
      map(seq(identifier, arrayDecl, tok("="),
              alt(widen<ast::Expression>(expr.arrayExpression), expr.orExpression.p()),
              optDescription),
          [](Terminal&& name, Ptr<ast::ArrayDeclType>&& decl, Terminal&& gets,
             ast::ExprPtr&& value, ast::OptTerminal&& desc) {
            return make<ast::DefineArgType>(std::move(name), std::move(decl), std::move(gets),
                                            std::move(value), std::move(desc));
          });
  arrayDecl = map(seq(tok("["), cut(), digits, cut(), tok(".."), cut(), digits, cut(), tok("]")),
                  [](Terminal&& l, Terminal&& lo, Terminal&& dots, Terminal&& hi, Terminal&& r) {
                    return make<ast::ArrayDeclType>(std::move(l), std::move(lo), std::move(dots),
                                                    std::move(hi), std::move(r));
                  });

  // ---- run groups ------------------------------------------------------------
  runInGroupWithKeyword = map(seq(kw("run"), cut(), runInGroupChoice),
                              [](Terminal&& k, Ptr<ast::RunInGroupChoice>&& choice) {
                                return make<ast::RunInGroup>(std::move(k), std::move(choice));
                              });
  runInGroupNoKeyword = map(runInGroupChoice, [](Ptr<ast::RunInGroupChoice>&& choice) {
    return make<ast::RunInGroup>(std::nullopt, std::move(choice));
  });
  runInGroupChoice = alt(runInInChoice.p(), widen<ast::RunInGroupChoice>(runInWhen),
                         widen<ast::RunInGroupChoice>(runInWhile));
  auto mode = [](int which) {
    return [which](Terminal&& word) {
      return InMode{which, std::move(word), std::nullopt};
    };
  };
  P<InMode> inMode =
      alt(map(seq(kw("parallel"), cut()), mode(0)), map(seq(kw("progression"), cut()), mode(1)),
          map(seq(kw("sequence"), cut(), opt(guarded(repeatGetsChoice, "r"))),
              [](Terminal&& word, std::optional<Ptr<ast::RepeatGetsChoice>>&& repeat) {
                return InMode{2, std::move(word), std::move(repeat)};
              }));
  runInInChoice = map(seq(kw("in"), cut(), inMode),
                      [](Terminal&& in, InMode&& m) -> Ptr<ast::RunInGroupChoice> {
                        switch (m.which) {
                          case 0:
                            return make<ast::RunInParallel>(std::move(in), std::move(m.word));
                          case 1:
                            return make<ast::RunInProgression>(std::move(in), std::move(m.word));
                          default:
                            return make<ast::RunInSequence>(std::move(in), std::move(m.word),
                                                            std::move(m.repeat));
                        }
                      });
  repeatGetsChoice = map(seq(kw("repeat"), tok("="), repeatChoice),
                         [](Terminal&& k, Terminal&& gets, Ptr<ast::RepeatType>&& value) {
                           return make<ast::RepeatGetsChoice>(std::move(k), std::move(gets),
                                                              std::move(value));
                         });
  repeatChoice = alt(id.p(), unsigned_.p());
  id = map(string, [](Terminal&& t) { return make<ast::RepeatType>(std::move(t), std::nullopt); });
  unsigned_ =
      map(digits, [](Terminal&& t) { return make<ast::RepeatType>(std::nullopt, std::move(t)); });
  runInWhen = map(seq(kw("when"), cut(), tok("("), drvc, tok(")")),
                  [](Terminal&& k, Terminal&& l, Ptr<ast::DescRepeatableValueClauseType>&& clause,
                     Terminal&& r) {
                    return make<ast::RunInWhen>(std::move(k), std::move(l), std::move(clause),
                                                std::move(r));
                  });
  drvc = map(seq(optDescription, expr.orExpression),
             [](ast::OptTerminal&& desc, ast::ExprPtr&& cond) {
               return make<ast::DescRepeatableValueClauseType>(std::move(desc), std::move(cond));
             });
  runInWhile = map(seq(kw("while"), cut(), tok("("), optDescription, expr.orExpression, tok(")")),
                   [](Terminal&& k, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond,
                      Terminal&& r) {
                     return make<ast::RunInWhile>(std::move(k), std::move(l), std::move(desc),
                                                  std::move(cond), std::move(r));
                   });

  // ---- ending clauses and the preemptive clause --------------------------------
  endRunGroup = alt(ergBreak.p(), ergTimeout.p());
  ergBreak = map(break_, [](Ptr<ast::DescValueClauseType>&& b) -> Ptr<ast::EndRunGroup> {
    return make<ast::EndRunGroupBreak>(std::move(b));
  });
  ergTimeout = map(timeout, [](Ptr<ast::TimeoutType>&& t) -> Ptr<ast::EndRunGroup> {
    return make<ast::EndRunGroupTimeout>(std::move(t));
  });
  break_ = map(seq(kw("break"), cut(), kw("if"), cut(), tok("("), cut(), optDescription, cut(),
                   expr.orExpression, cut(), tok(")")),
               [](Terminal&& b, Terminal&& i, Terminal&& l, ast::OptTerminal&& desc,
                  ast::ExprPtr&& cond, Terminal&& r) {
                 std::vector<Terminal> kws;
                 kws.push_back(std::move(b));
                 kws.push_back(std::move(i));
                 return make<ast::DescValueClauseType>(std::move(kws), std::move(l),
                                                       std::move(desc), std::move(cond),
                                                       std::move(r));
               });
  timeout = map(seq(kw("timeout"), cut(), duration, cut(), opt(guarded(timeoutBlock, "{"))),
                [](Terminal&& k, Ptr<ast::DurationType>&& d,
                   std::optional<Ptr<ast::TimeoutBlock>>&& block) {
                  return make<ast::TimeoutType>(std::move(k), std::move(d), std::move(block));
                });
  duration = map(seq(kw("duration"), tok("="), opaque(identifier, "<:duration")),
                 [](Terminal&& k, Terminal&& gets, Terminal&& value) {
                   return make<ast::DurationType>(std::move(k), std::move(gets), std::move(value));
                 });
  timeoutBlock = map(seq(tok("{"), statementList, tok("}")),
                     [](Terminal&& open, std::vector<Ptr<ast::MATypeChoice>>&& choices,
                        Terminal&& close) {
                       return make<ast::TimeoutBlock>(std::move(open), std::move(choices),
                                                      std::move(close));
                     });
  preemptive =
      map(seq(kw("preemptive"), cut(), tok("("), optDescription, expr.orExpression, tok(")")),
          [](Terminal&& k, Terminal&& l, ast::OptTerminal&& desc, ast::ExprPtr&& cond,
             Terminal&& r) {
            std::vector<Terminal> kws;
            kws.push_back(std::move(k));
            return make<ast::DescValueClauseType>(std::move(kws), std::move(l), std::move(desc),
                                                  std::move(cond), std::move(r));
          });

  // ---- elements --------------------------------------------------------------
  missionType =
      map(seq(kw("mission"), cut(), identifier, cut(), tok("{"), cut(), opt(guarded(testCode, "t")),
              optDescription, opt(guarded(defineArgs, "a")), opt(guarded(defineOutput, "o")),
              opt(guarded(endRunGroup, "bt")), statementList, tok("}")),
          [](Terminal&& k, Terminal&& name, Terminal&& open,
             std::optional<Ptr<ast::TestCode>>&& test, ast::OptTerminal&& desc,
             std::optional<Ptr<ast::DefineArgs>>&& args,
             std::optional<Ptr<ast::DefineArgs>>&& outs,
             std::optional<Ptr<ast::EndRunGroup>>&& ending,
             std::vector<Ptr<ast::MATypeChoice>>&& choices, Terminal&& close) {
            return make<ast::MissionType>(std::move(k), std::move(name), std::move(open),
                                          std::move(test), std::move(desc), std::move(args),
                                          std::move(outs), std::move(ending), std::move(choices),
                                          std::move(close));
          });
  aggregateType =
      map(seq(kw("aggregate"), cut(), opt(identifier), cut(), tok("{"), cut(),
              opt(guarded(testCode, "t")), optDescription, opt(guarded(defineArgs, "a")),
              opt(guarded(defineOutput, "o")), runInGroupWithKeyword,
              opt(guarded(endRunGroup, "bt")), opt(guarded(preemptive, "p")), statementList,
              tok("}")),
          [](Terminal&& k, ast::OptTerminal&& name, Terminal&& open,
             std::optional<Ptr<ast::TestCode>>&& test, ast::OptTerminal&& desc,
             std::optional<Ptr<ast::DefineArgs>>&& args,
             std::optional<Ptr<ast::DefineArgs>>&& outs, Ptr<ast::RunInGroup>&& run,
             std::optional<Ptr<ast::EndRunGroup>>&& ending,
             std::optional<Ptr<ast::DescValueClauseType>>&& pre,
             std::vector<Ptr<ast::MATypeChoice>>&& choices, Terminal&& close) {
            return make<ast::AggregateType>(std::move(k), std::move(name), std::move(open),
                                            std::move(test), std::move(desc), std::move(args),
                                            std::move(outs), std::move(run), std::move(ending),
                                            std::move(pre), std::move(choices), std::move(close));
          });
  aggregateMacro =
      map(seq(kw("macro"), cut(), identifier, tok("="), digits, tok(".."), cut(), digits,
              tok("{"), aggregateType, tok("}")),
          [](Terminal&& k, Terminal&& name, Terminal&& gets, Terminal&& lo, Terminal&& dots,
             Terminal&& hi, Terminal&& open, Ptr<ast::AggregateType>&& agg, Terminal&& close) {
            return make<ast::AggregateMacro>(std::move(k), std::move(name), std::move(gets),
                                             std::move(lo), std::move(dots), std::move(hi),
                                             std::move(open), std::move(agg), std::move(close));
          });

  // ---- top rule --------------------------------------------------------------
  orvalin = map(seq(alt(widen<ast::MissionElem>(missionType),
                        widen<ast::MissionElem>(aggregateType)),
                    ws::preWs(), end()),
                [](Ptr<ast::MissionElem>&& elem, std::string&& endWs, Ctx& c) {
                  Accumulators& acc = accumulators(c);
                  std::vector<Ptr<ast::InsertType>> inserts(acc.insertTypes.rbegin(),
                                                            acc.insertTypes.rend());
                  return make<ast::OrvalinTopLevel>(std::move(elem), std::move(endWs),
                                                    std::move(inserts), acc.invokedBehaviorIds,
                                                    acc.usedUnitNames, acc.otherPrefixes);
                });

  statements::define(*this);
}

const Grammar& grammar() {
  static const Grammar g;
  return g;
}

// ---- entry -------------------------------------------------------------------

namespace {
ParseResult doParse(std::shared_ptr<const core::SourceText> text, bool shortcuts) {
  return peg::parse(std::move(text), grammar().orvalin, ParseOptions{kMaxNesting, {}, shortcuts});
}
}  // namespace

ParseResult parse(std::shared_ptr<const core::SourceText> text, bool shortcuts) {
  Accumulators acc;  // the reset: every parse starts from empty accumulators
  AccumulatorScope scope(acc);
  return doParse(std::move(text), shortcuts);
}

ParseResult parse(std::string_view text) {
  return parse(std::make_shared<const core::SourceText>(std::string(text)));
}

}  // namespace orvalin::parser
