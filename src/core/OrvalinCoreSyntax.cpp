// The syntax pass of the facade: the grammar's failure turned into a failure
// record with its expected list.
#include "core/OrvalinCore.h"
#include "core/cutil/Logger.h"
#include "core/parsing/grammar/Parser.h"
#include "core/source/SourceText.h"

namespace orvalin::core {

namespace {

std::shared_ptr<const CompileResultFailure> dissect(const OrvalinSourcePtr& source,
                                                    const peg::Failure& failure, const std::string& found) {
  const peg::TracedFailure traced = failure.trace();
  // The message counts its place over the file, as the record's position does.
  const Position at = source->file()->onDisk(peg::prettyPosition(failure.text(), failure.index()));
  SyntaxFailure info{failure.index(), failure.msg(at), traced.terminals};
  // The grammar's nesting bound speaks in rule levels; its traced re-run
  // says what the user nested instead.
  if (failure.depthExceeded() && traced.failure.depthExceeded()) {
    const std::string& bound = failure.label();
    const std::string& user = traced.failure.label();
    for (size_t at = info.msg.find(bound); at != std::string::npos;
         at = info.msg.find(bound, at + user.size()))
      info.msg.replace(at, bound.size(), user);
  }
  return syntax::dissectFailure(source, info, found);
}

}  // namespace

OrvalinCore::SyntaxOutcome OrvalinCore::doSyntax(const OrvalinSourcePtr& source) {
  // The tree keeps the source's own immutable text alive rather than a copy
  // of it (that text holds no tree, so nothing forms a cycle).
  std::shared_ptr<const SourceText> text(source->file(), &source->sourceText());
  parser::ParseResult result = parser::parse(text);
  if (result.ok()) {
    OV_DEBUG("compiler: Parsed.Success");
    return {std::move(result).value(), nullptr};
  }
  OV_DEBUG("compiler: Parsed.Failure");
  const peg::Failure& failure = result.failure();
  const int32_t i1 = failure.index();
  const int32_t n = text->size16();
  const std::string found = syntax::foundAt(*text, i1);

  // A failure before the last character is reported by a parse of the text
  // cut there: its position and expected items say what the text up to the
  // fault lacks, rather than what the rest of the source could have been.
  if (i1 < n - 1) {
    parser::ParseResult second = parser::parse(std::make_shared<const SourceText>(text->substr16(0, i1)));
    if (!second.ok()) return {nullptr, dissect(source, second.failure(), found)};
  }
  return {nullptr, dissect(source, failure, found)};
}

}  // namespace orvalin::core
