// Behavior elements, their settings, and the run-group elements.
#include <string>

#include "core/cutil/Text.h"
#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

// Writes a behavior, its settings and the run-mode element. The behavior's element holds the
// description, the run mode, any ending clause and then the settings, in that order. doRunInGroup
// also serves the assign and touch writers, so a change to its text shows in their elements too.
std::string Orvalin2Xml::doBehavior(const ast::Behavior& b) {
  // The name is used for the start and end tags and as the first half of the element names
  // doSettingType builds.
  std::string g = elementName(lex(b.gid), b.gid.index());
  std::string a = b.id2 ? " Id=" + quotedAttr(lex((*b.id2)->str)) : "";
  const ast::BehaviorBlock& block = *b.block;
  std::string descPiece =
      block.description ? "\n    " + I(doDescription(*block.description), true) : "";
  std::string runPiece = "\n    " + I(doRunInGroup(*block.runInGroup), true);
  std::string settings;
  for (size_t i = 0; i < block.settings.size(); ++i) {
    if (i) settings += "\n";
    settings += doSettingType(g, *block.settings[i]);
  }
  // An ending clause is followed by a line feed even when no settings come after it. With neither
  // clause nor settings the tail is empty, yet its line feed and indent are still written.
  std::string tail = block.endRunGroup ? doEndRunGroup(**block.endRunGroup) + "\n" + settings
                                       : settings;
  std::string tailPiece = "\n    " + I(tail, true);
  return pre(b.kw) +
         margin("<" + g + a + ">" + descPiece + runPiece + tailPiece + "\n</" + g + ">");
}

std::string Orvalin2Xml::doSettingType(std::string_view behaviorId, const ast::SettingType& s) {
  // Joins behavior and setting with a dot, so Foo and bar give Foo.bar, and passes the setting's
  // own index along with the name.
  if (auto set = ast::as<ast::SettingTypeChoice1set>(&s))
    return "<Setting><" + elementName(std::string(behaviorId) + "." + set->id->simpleId(), set->id->index()) + "/>" +
           doExpression(*set->expression) + "</Setting>";
  if (auto out = ast::as<ast::SettingTypeChoice1outputArg>(&s))
    return "<OutputArg Name=\"" + escapeAttr(out->id->simpleId()) + "\">" +
           doIdExpression(*out->idExpr) + "</OutputArg>";
  // Whatever is not one of the two kinds above is cast without a check, so a new kind of setting
  // needs its own branch before this line.
  const auto& plain = static_cast<const ast::SettingTypeChoice2&>(s);
  std::string value;
  if (auto str = ast::as<ast::IdStrString>(plain.idStr))
    value = "<String>" + escapeString(cutil::unquote(lex(str->string))) + "</String>";
  else
    value = doIdExpression(*static_cast<const ast::IdStrIdExpression&>(*plain.idStr).idExpression);
  // This form ends with a line feed of its own, unlike the two above, so the separator added by
  // doBehavior leaves an empty line after it.
  return "<Setting>" + doIdExpression(*plain.id) + value + "</Setting>\n";
}

std::string Orvalin2Xml::doRunInGroup(const ast::RunInGroup& r) {
  return (r.kw ? pre(*r.kw) : "") + doRunInGroupChoice(*r.choice);
}

std::string Orvalin2Xml::doRunInGroupChoice(const ast::RunInGroupChoice& c) {
  using namespace ast;
  auto block = [&](std::string_view tag, const ast::OptToken& description, const Expression& cond) {
    std::string desc = description ? doDescription(*description) : "";
    std::string body = I(margin("\n" + desc + "\n" + doExpression(cond) + "\n"), true);
    return margin("<" + std::string(tag) + ">\n    " + body + "\n</" + std::string(tag) + ">");
  };
  switch (c.kind()) {
    case Kind::RunInParallel: return "<Parallel/>";
    case Kind::RunInProgression: return "<Progression/>";
    case Kind::RunInSequence: {
      const auto& s = static_cast<const RunInSequence&>(c);
      if (!s.repeat) return "<Sequence/>";
      const RepeatType& rt = *(*s.repeat)->repeatType;
      // The repeat count may be a name or a number. The name is tried first, and with neither
      // present the attribute is written empty.
      std::string_view v = rt.id ? lex(*rt.id) : rt.unsignedInt ? lex(*rt.unsignedInt) : "";
      return "<Sequence Repeat=\"" + escapeAttr(v) + "\"/>";
    }
    case Kind::RunInWhen: {
      const auto& w = static_cast<const RunInWhen&>(c);
      return block("When", w.drvc->description, *w.drvc->expression);
    }
    case Kind::RunInWhile: {
      const auto& w = static_cast<const RunInWhile&>(c);
      return block("While", w.description, *w.expression);
    }
    default:
      // A run mode without a case above stops the generation with its kind name in the message,
      // rather than leaving the element out.
      throw GenerationError("Internal error", "This should not happen: run mode " +
                                                  std::string(c.kindName()));
  }
}

}  // namespace orvalin::xml
