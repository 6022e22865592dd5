/*
 * Builds the completion items for keyword templates and indexes them by the literal the parser
 * expects. Each row is appended to the ordered item list and also copied into a local, and those
 * copies fill the keyword map at the end. The behavior and universal rows get their choices from
 * the caller's names; the rest are fixed text. Lookups afterwards only read the finished table.
 */
#include "lsp/server/Snippets.h"

#include "core/cutil/Text.h"
#include "core/dsl/DocLinks.h"
#include "lsp/server/CompletionKinds.h"

namespace orvalin::lsp {

namespace {

/// The eight lines after the header of the mission and aggregate templates.
constexpr std::string_view kBlockBody =
    "  arguments {\n"
    "    ${2:name} = ${3:value} ${4:unit}\n"
    "  }\n"
    "  output {\n"
    "    ${5:name} = ${6:value} ${7:unit}\n"
    "  }\n"
    "  $0\n"
    "}\n";

}  // namespace

// The snippet format tells the editor to treat ${1:name} as a tab stop and $0 as the final cursor
// place, not as literal text. The angle brackets make the documentation address a Markdown link.
Json Snippets::snippet(const std::string& label, const std::string& detail, const std::string& insertText) {
  return Json{{"label", label},
              {"kind", kCompletionSnippet},
              {"detail", detail},
              {"documentation", {{"kind", "markdown"}, {"value", "<" + dsl::DocLinks::keyword(label) + ">"}}},
              {"insertText", insertText},
              {"insertTextFormat", kInsertTextSnippet}};
}

Snippets Snippets::build(const std::vector<std::string>& behaviorIds,
                         const std::vector<std::string>& universalNames) {
  Snippets t;
  // Returns a reference into `items`, which the next push_back may invalidate by moving the
  // vector's storage. Callers therefore store the result as a Json value, not as a reference.
  auto add = [&t](const std::string& label, const std::string& detail,
                  const std::string& text) -> const Json& {
    t.items.push_back(snippet(label, detail, text));
    return t.items.back();
  };
  using cutil::join;
  // In a snippet choice, commas separate the options and bars enclose them, so joining with ","
  // yields five options. The trailing blanks leave the cursor ready for the condition.
  const std::string runChoices =
      join({"in sequence", "in parallel", "in progression", "while ( ", "when ( "}, ",");
  // Rows in table order; the keys are attached below from copies.
  Json aggregate =
      add("aggregate", "Insert an aggregate snippet", "aggregate ${1:name} {\n" + std::string(kBlockBody));
  Json arguments = add("arguments", "Start arguments section", "arguments {\n  ${1:name} = ${2:value}\n}\n");
  // The ids A:X and B:Y give "behavior ${1|A:X,B:Y|} {". An id holding a comma would be split into
  // two choices.
  Json behavior = add("behavior", "Insert a behavior snippet",
                      "behavior ${1|" + join(behaviorIds, ",") + "|} {\n  $0\n}\n");
  Json description = add("description", "Insert a description", "'''\n${1:description}\n'''\n");
  Json id = add("id", "Insert an id snippet", "id=\"${1:theID}\" $0");
  Json destination = add("destination", "Insert a destination snippet", "destination=\"${1:name}\" $0");
  Json insert = add("insert", "Insert an insert snippet", "insert $0 {\n\n}\n");
  // The header uses tab stop 1 and the shared body carries on with 2 to 7, so a header with more
  // stops would need the body renumbered.
  Json mission =
      add("mission", "Insert a mission snippet", "mission ${1:name} {\n" + std::string(kBlockBody));
  Json output = add("output", "Start output section", "output {\n  ${1:name} = ${2:value}\n}\n");
  Json readData = add("readData", "Insert a readData snippet", "readData $0 {\n\n}\n");
  Json readDatum = add("readDatum", "Insert a readDatum snippet", "readDatum $0 {\n\n}\n");
  Json run = add("run", "Insert a run snippet", "run ${1|" + runChoices + "|}");
  Json sendData = add("sendData", "Insert a sendData snippet", "sendData $0 {\n\n}\n");
  Json set = add("set", "Insert a set snippet", "set ${1:name} = ${2:value}\n");
  // The two choices are a single blank and " valgrind ", so either one leaves the keyword
  // separated from the braces.
  Json testCode =
      add("test_code", "Insert a test_code snippet", "test_code${1| , valgrind |}{{{\n  $0\n}}}\n");
  Json timeout = add("timeout", "Insert a timeout snippet", "timeout duration=${1:name}");
  std::vector<std::string> universals;
  for (const std::string& name : universalNames) universals.push_back("Universal:" + name);
  // The name x is offered as "Universal:x". This row is kept in its own member and gets no key in
  // the map below.
  t.universal = add("Universal", "Insert a universal", "${1|" + join(universals, ",") + "|}");

  // Both delimiters lead to the same snippet, which inserts ''' whichever was expected. The word
  // "description" is not a key, since lookups go by the expected literal.
  t.byKeyword = {
      {"'''", description},
      {"\"\"\"", description},
      {"aggregate", aggregate},
      {"arguments", arguments},
      {"behavior", behavior},
      {"destination", destination},
      {"id", id},
      {"insert", insert},
      {"mission", mission},
      {"output", output},
      {"run", run},
      {"readData", readData},
      {"readDatum", readDatum},
      {"sendData", sendData},
      {"set", set},
      {"test_code", testCode},
      {"timeout", timeout},
  };
  return t;
}

// The map's transparent comparator allows a lookup by string_view without building a string. The
// pointer belongs to this table and must not outlive it.
const Json* Snippets::find(std::string_view key) const {
  auto it = byKeyword.find(key);
  return it == byKeyword.end() ? nullptr : &it->second;
}

}  // namespace orvalin::lsp
