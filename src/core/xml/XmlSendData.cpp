// sendData and syslog elements.
#include <cctype>
#include <string>

#include "core/cutil/Text.h"
#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

namespace {

// Writes sendData and syslog statements. A SendData element carries the service and an optional
// destination as attributes, and its arguments as id elements, each followed by its unit if one is
// given. A Syslog element holds its fragments in source order, strings as escaped text and ids as
// elements. Both leave ids and units to the methods that expressions use.
std::string upperFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace

std::string Orvalin2Xml::doSendDataType(const ast::SendDataType& s) {
  std::string service = cutil::unquote(lex(s.service->service));
  // The whole name is lowered before its first letter is raised, so "ABC" and "abc" both give
  // "Abc". doSyslogType raises the first letter only and keeps the rest as written.
  for (char& c : service) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  service = upperFirst(service);
  std::string dest =
      s.destination ? " Destination=\"" + escapeAttr(cutil::unquote(lex((*s.destination)->destination))) + "\""
                    : "";
  auto arg = [&](const ast::SendDataArgument& a) {
    return doIdExpression(*a.idExpression) +
           (a.withUnits ? doUnits(lex((*a.withUnits)->units)) : std::string());
  };
  std::string args = arg(*s.argument);
  for (const auto& [comma, more] : s.moreArguments) args += arg(*more);
  return pre(s.kw) + margin("<SendData Service=\"" + escapeAttr(service) + "\"" + dest + ">\n    " +
                            args + "\n</SendData>");
}

std::string Orvalin2Xml::doSyslogType(const ast::SyslogType& s) {
  std::string attrs;
  if (s.severity) attrs += " Severity=\"" + escapeAttr(upperFirst(std::string(lex(*s.severity)))) + "\"";
  if (s.service)
    attrs += " Service=\"" + escapeAttr(upperFirst(std::string(lex((*s.service)->service)))) + "\"";
  auto fragment = [&](const ast::SyslogFragment& f) -> std::string {
    if (auto str = ast::as<ast::SyslogFragmentString>(&f))
      return escapeString(cutil::unquote(lex(str->string)));
    const auto& idf = static_cast<const ast::SyslogFragmentIdExpression&>(f);
    std::string out = doQidOrIdExpression(*idf.qidOrId);
    // A unit written in the statement wins over the one in the id's unitInfo; a custom URI without
    // a written unit gets none.
    std::optional<std::string> unit;
    if (idf.withUnits) unit = std::string(lex((*idf.withUnits)->units));
    else if (ast::isa<ast::IdExpression>(idf.qidOrId) && idf.qidOrId->unitInfo)
      unit = idf.qidOrId->unitInfo->name;
    if (unit) {
      // Written as the source names it, unless that name (an abbreviation
      // such as "m/s") cannot stand in an element name: then the unit
      // table's own name.
      std::string name = isNCName(*unit) ? *unit : unitsToString(*unit);
      out += "<" + elementName("Units:" + name) + "/>";
    }
    return out;
  };
  std::string message = fragment(*s.fragment);
  for (const auto& [plus, more] : s.moreFrags) message += fragment(*more);
  // Only empty strings lead here, because an id fragment leaves at least its own element.
  if (message.empty()) return pre(s.kw) + "<Syslog" + attrs + "/>";
  return pre(s.kw) + "<Syslog" + attrs + ">" + message + "</Syslog>";
}

}  // namespace orvalin::xml
