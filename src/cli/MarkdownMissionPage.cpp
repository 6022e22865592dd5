// The body of a mission page: header lines, description, inserting missions,
// arguments and outputs, inserts with their redefinitions, invoked behaviors.
// Built from the syntax tree and the source text alone; nothing is escaped.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/MarkdownGenerator.h"
#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/Text.h"

namespace orvalin::cli {

namespace {

constexpr std::string_view kTick = "`";

bool isBlank(std::string_view piece) { return cutil::controlTrim(piece).empty(); }

// The pieces that are not blank, joined; blank ones leave no separator.
std::string joinNonBlank(const std::vector<std::string>& pieces, std::string_view sep) {
  // The views point into the caller's strings, so nothing is copied before the join. For the
  // pieces "A", "" and "B" the result is A, one separator, B, never two separators in a row.
  std::vector<std::string_view> kept;
  for (const std::string& p : pieces)
    if (!isBlank(p)) kept.push_back(p);
  return cutil::join(kept, sep);
}

std::string upDirs(size_t d) {
  std::string s;
  for (size_t i = 0; i < d; ++i) s += "../";
  return s;
}

/// A link "[`text`](target)". A target holding white space or "<", ">",
/// "(", ")" is written between "<" and ">" (its own "<", ">" and "\\"
/// escaped), the form in which Markdown still reads it as one link.
std::string codeLink(std::string_view text, std::string_view target) {
  std::string dest(target);
  // A plain target such as ../../a/b stays bare, while ../a b becomes <../a b>. Backslashes are
  // escaped only in the bracketed form, since the loop runs only there.
  if (dest.find_first_of(" \t<>()") != std::string::npos) {
    dest = "<";
    for (char c : target) {
      if (c == '<' || c == '>' || c == '\\') dest += '\\';
      dest += c;
    }
    dest += '>';
  }
  return "[" + std::string(kTick) + std::string(text) + std::string(kTick) + "](" + dest + ")";
}

std::string replaceColons(std::string s) {
  std::replace(s.begin(), s.end(), ':', '/');
  return s;
}

std::string regionOr(const ast::AstNode& node, const PassResult& record, std::string fallback) {
  std::optional<std::string> region = node.getRegion(record.orvalinSource->sourceText());
  return region ? *region : fallback;
}

}  // namespace

// A missing description and one that is empty after unquoting and formatting both give
// defaultText. Callers choose what that means: the mission itself shows a placeholder, while
// arguments and inserts pass "" so that nothing is shown.
std::string MarkdownGenerator::doDescription(const ast::OptToken& description,
                                             const std::string& defaultText) {
  if (!description) return defaultText;
  std::string text = cutil::formatFreeContents(cutil::unquoteTriple(description->lexeme()));
  return text.empty() ? defaultText : text;
}

std::string MarkdownGenerator::linkToOtherMission(const std::string& pageSourceName,
                                                  const std::string& name) {
  // The link climbs from the page that holds it (served as a directory of
  // its own) to the page directory, then down to the other page, which has
  // no ".orvalin" in its address.
  size_t d = std::count(pageSourceName.begin(), pageSourceName.end(), '/') + 1;
  // For a page source a/b.orvalin there is one slash, so d is 2 and the link starts with ../../
  // before the other page's address.
  return codeLink(name, upDirs(d) + insertedMission(name));
}

std::string MarkdownGenerator::linkToBehavior(const std::string& sourceName, const std::string& behaviorId) {
  // One level more than linkToOtherMission, because behaviors/ lies beside the page directory, not
  // in it. From a/b.orvalin, d is 3, and the behavior M:B gives ../../../behaviors/M/B.
  size_t d = std::count(sourceName.begin(), sourceName.end(), '/') + 2;
  return codeLink(behaviorId, upDirs(d) + "behaviors/" + replaceColons(behaviorId));
}

// Needs a parse whose top level holds a mission element, as missionElem is dereferenced unchecked.
// The order of the parts is the order on the page. Sections that return "" vanish together with
// their separator, while the argument and output sections keep their heading even with no
// definitions.
std::string MarkdownGenerator::doMissionElem(const std::string& sourceName, const PassResult& record,
                                             const core::ParseResultSuccess& success) const {
  const ast::OrvalinTopLevel& top = *success.topLevel;
  const ast::MissionElem& elem = *top.missionElem;
  const std::string kind = cutil::upperFirst(elem.what);
  std::string line1 = "**" + kind + " ID**: `" + elem.id + "`";
  std::string line2 = "**" + kind + " Path**: `" + cutil::removeExtension(sourceName) + "`";
  std::vector<std::string> parts{
      doDescription(elem.description, "(_No description_)"),
      doIncludeInserters(sourceName),
      doDefineArgs("Arguments", elem.defineArgs, record),
      doDefineArgs("Output", elem.defineOutput, record),
      doInserts(sourceName, record, top),
      doInvokedBehaviors(sourceName, top),
  };
  return line1 + "\n\n" + line2 + "\n\n" + joinNonBlank(parts, "\n\n");
}

std::string MarkdownGenerator::doIncludeInserters(const std::string& sourceName) const {
  // The map is looked up by source name without extension, so its keys must be stored in that
  // form. It has to be filled before the page is built, or the section is left out.
  auto it = inserterMap_.find(cutil::removeExtension(sourceName));
  if (it == inserterMap_.end()) return "";
  // Sorted on a copy, since this method is const and the map keeps its own order.
  std::vector<std::string> names = it->second;
  cutil::sortByCodeUnits(names);
  return "**Inserted by**:\n\n" + cutil::join(names, "\n", [&](const std::string& name) {
           return "- " + linkToOtherMission(sourceName, name);
         });
}

// An absent block still yields the heading with "_None defined_", so the section always appears.
// Otherwise each argument gets a heading, a code block such as x = 1 with the value taken from the
// source, and then its description, in the order of definition.
std::string MarkdownGenerator::doDefineArgs(const std::string& title,
                                            const std::optional<ast::Ptr<ast::DefineArgs>>& defineArgs,
                                            const PassResult& record) const {
  std::string out = "## " + title + "\n\n";
  if (!defineArgs) return out + "_None defined_";
  std::vector<std::string> entries;
  for (const auto& arg : (*defineArgs)->args) {
    std::string name(arg->gid.lexeme());
    std::string value = regionOr(*arg->expression, record, "??");
    entries.push_back("### " + name + "\n\n```orvalin\n" + name + " = " + value + "\n```\n\n" +
                      doDescription(arg->description, ""));
  }
  return out + cutil::join(entries, "\n\n");
}

// Keeps the inserts in source order, unlike the sorted inserters and behaviors. The heading is
// added only once there is an entry to put under it.
std::string MarkdownGenerator::doInserts(const std::string& sourceName, const PassResult& record,
                                         const ast::OrvalinTopLevel& top) const {
  std::vector<std::string> entries;
  for (const auto& insert : top.insertTypes) entries.push_back(doInsertType(sourceName, *insert, record));
  std::string joined = joinNonBlank(entries, "\n\n");
  if (joined.empty()) return "";
  return "## Inserts\n\n" + joined;
}

// An insert without a block is only a linked heading. With a block, the description comes first
// and then each statement in its own code fence, copied from the source text.
std::string MarkdownGenerator::doInsertType(const std::string& sourceName, const ast::InsertType& insert,
                                            const PassResult& record) const {
  std::string heading = "### " + linkToOtherMission(sourceName, cutil::unquote(insert.gfile.lexeme()));
  if (!insert.block) return heading;
  const ast::InsertBlock& block = **insert.block;
  std::string redefinitions = cutil::join(block.insertStatements, "\n", [&](const auto& statement) {
    std::optional<std::string> text = statement->getRegion(record.orvalinSource->sourceText());
    // A statement without a region gives an empty string, which avoids an empty code fence on the
    // page.
    return text ? "```orvalin\n" + *text + "\n```" : std::string();
  });
  std::string body = doDescription(block.description, "") + "\n\n" + redefinitions;
  // The body holds at least the two line breaks added above, so a test for an empty string would
  // never succeed. Trimming first lets a block with neither description nor statements fall back
  // to the heading alone.
  if (isBlank(body)) return heading;
  return heading + "\n\n" + body;
}

std::string MarkdownGenerator::doInvokedBehaviors(const std::string& sourceName,
                                                  const ast::OrvalinTopLevel& top) const {
  // Copied into a vector so the ids can be sorted, which keeps the page the same whatever order
  // the tree holds them in.
  std::vector<std::string> ids(top.invokedBehaviorIds.begin(), top.invokedBehaviorIds.end());
  cutil::sortByCodeUnits(ids);
  std::vector<std::string> entries;
  for (const std::string& id : ids) entries.push_back("### " + linkToBehavior(sourceName, id));
  std::string joined = joinNonBlank(entries, "\n\n");
  if (joined.empty()) return "";
  return "## Invoked Behaviors\n\n" + joined;
}

}  // namespace orvalin::cli
