// sendData and syslog: the data items and message variables must resolve and
// the units written after "~" must exist; nothing else is compared.
#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"

namespace orvalin::dsl {

OptEFMI AstValidator::validateSendData(const ast::SendDataType& sendData) {
  annotate::keyword(*source(), sendData.kw);
  // Shared by the first argument and those after a comma, so both obey the same rules. The
  // identifier is resolved first, so a bad name is reported as such and not as an array or unit
  // problem.
  auto checkArgument = [&](const ast::SendDataArgument& arg) -> OptEFMI {
    if (auto e = errorOpt(validateIdExpression(arg.idExpression))) return e;
    const ast::IdExpression& id = *arg.idExpression;
    // An array must be sent by element: for an array A, a bare A is an error, while A[1] goes on
    // to the units check.
    if (id.arrayInfo && !id.arrayAccess) return wholeArrayError(**id.arrayInfo, id);
    if (arg.withUnits)
      if (auto e = errorOpt(validateUnits((*arg.withUnits)->units))) return e;
    return std::nullopt;
  };
  if (auto e = checkArgument(*sendData.argument)) return e;
  for (const auto& [comma, arg] : sendData.moreArguments)
    if (auto e = checkArgument(*arg)) return e;
  return std::nullopt;
}

OptEFMI AstValidator::validateSysLog(const ast::Ptr<ast::SyslogType>& syslogPtr) {
  const ast::SyslogType& syslog = *syslogPtr;
  annotate::keyword(*source(), syslog.kw);
  annotate::base(*source(), syslogPtr, std::nullopt);
  if (syslog.severity) annotate::terminal(*source(), *syslog.severity, "Severity of this syslog");
  if (syslog.service) annotate::base(*source(), *syslog.service, "Service type");
  auto checkFragment = [&](const ast::Ptr<ast::SyslogFragment>& fragment) -> OptEFMI {
    auto var = ast::as<ast::SyslogFragmentIdExpression>(fragment);
    if (!var) return std::nullopt;  // a quoted text needs nothing
    if (auto e = errorOpt(validateQidOrIdExpression(var->qidOrId))) return e;
    // Comes after the reference check, so a fragment that fails to resolve gets no annotation
    // here.
    annotate::base(*source(), fragment, std::nullopt);
    // The operand may also be a custom URI; the cast then gives null and the array rule is
    // skipped.
    if (auto id = ast::as<ast::IdExpression>(var->qidOrId); id && id->arrayInfo && !id->arrayAccess)
      return wholeArrayError(**id->arrayInfo, *id);
    if (var->withUnits)
      if (auto e = errorOpt(validateUnits((*var->withUnits)->units))) return e;
    return std::nullopt;
  };
  if (auto e = checkFragment(syslog.fragment)) return e;
  // Fragments are checked from left to right, so the leftmost bad one is reported.
  for (const auto& [plus, fragment] : syslog.moreFrags)
    if (auto e = checkFragment(fragment)) return e;
  return std::nullopt;
}

}  // namespace orvalin::dsl
