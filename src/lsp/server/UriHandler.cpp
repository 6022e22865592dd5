#include "lsp/server/UriHandler.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/dsl/Smart.h"
#include "core/parsing/ast/Ast.h"
#include "core/session/CompileSession.h"
#include "core/session/Missions.h"
#include "core/source/SourceText.h"
#include "lsp/server/Completions.h"
#include "lsp/server/Disposer.h"
#include "lsp/server/OVClient.h"
#include "lsp/server/OVServer.h"
#include "lsp/server/OVServerCommands.h"

namespace orvalin::lsp {

namespace {

constexpr int kObject = 19;
constexpr int kStruct = 23;
constexpr int kVariable = 13;
constexpr int kFunction = 12;

Json position(int32_t line, int32_t character) { return {{"line", line}, {"character", character}}; }

/// The protocol positions of one text. Its lines are found in one pass, so
/// an outline of many ranges does not walk the text again for each of them.
class TextPositions {
 public:
  explicit TextPositions(const std::string& text) : st_(text) {
    const std::string& t = st_.str();
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '\r' && t[i] != '\n') continue;
      const size_t width = t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n' ? 2 : 1;
      const int32_t at = st_.toUtf16(i);
      lineEnds_.push_back(at);
      lineStarts_.push_back(at + static_cast<int32_t>(width));
      i += width - 1;
    }
    lineEnds_.push_back(st_.size16());
  }

  /// The protocol position of a UTF-16 offset: its line and its distance
  /// from the line's start. Line breaks are "\r\n", "\n" or a lone "\r"; an
  /// offset inside a break or past the text's end stays at the end of its
  /// line.
  Json at(int32_t index) const {
    if (index <= 0) return position(0, 0);
    const size_t line = static_cast<size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), index) -
                                            lineStarts_.begin() - 1);
    return position(static_cast<int32_t>(line), std::min(index, lineEnds_[line]) - lineStarts_[line]);
  }

  Json range(IndexRange sir) const { return {{"start", at(sir.index)}, {"end", at(sir.indexLim)}}; }

  std::string chunk(IndexRange sir) const {
    const int32_t b = std::clamp(sir.index, 0, st_.size16());
    const int32_t e = std::clamp(sir.indexLim, 0, st_.size16());
    return b < e ? st_.substr16(b, e) : std::string();
  }

 private:
  core::SourceText st_;
  std::vector<int32_t> lineStarts_{0};  ///< UTF-16 offset of each line's first character
  std::vector<int32_t> lineEnds_;       ///< UTF-16 offset of each line's break, or of the text's end
};

Json symbol(std::string name, int kind, const Json& range, const Json& selection) {
  return {{"name", std::move(name)}, {"kind", kind}, {"range", range}, {"selectionRange", selection}};
}

/// "file://" and the percent-encoded absolute path.
std::string fileUriOf(const std::string& path) {
  return "file://" + OVServer::fileUri(path, false).substr(5);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

/// The path of a file URI, or none when it does not read as one.
std::optional<std::string> pathOfUri(const std::string& uri) {
  try {
    return OVCompiler::filePathOfUri(uri);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// Where the compile read an inserted mission: the registry's directory,
/// which is not the root when the workspace holds a "Missions" folder.
std::optional<std::string> insertedFileRead(const std::string& relUri) {
  try {
    std::string path = core::Missions::instance().resolveMissionPath(relUri);
    if (exists(path)) return path;
  } catch (const std::exception&) {
    // No registry: nothing better than the annotation's own path.
  }
  return std::nullopt;
}

/// The target in an inserted mission named relUri: the adjusted sourceUri,
/// or the file the compile read when nothing lies at that path.
std::string insertedTarget(const std::string& sourceUri, const std::string& relUri) {
  std::string target = UriHandler::adjustSourceUri(sourceUri);
  auto path = pathOfUri(target);
  if (!path || !exists(*path)) {
    if (auto read = insertedFileRead(relUri)) target = fileUriOf(*read);
  }
  return target;
}

void prepareArguments(const std::string& kind, const ast::DefineArgs& block, const TextPositions& text,
                      Json& parent) {
  Json r = text.range({block.kw.index(), block.kw.indexLim()});
  Json sym = symbol(kind, kStruct, r, r);
  sym["detail"] = kind + " block";
  sym["children"] = Json::array();
  for (const auto& arg : block.args) {
    int32_t end = arg->arrayOption ? (*arg->arrayOption)->rBracket.indexLim() : arg->gid.indexLim();
    IndexRange stretch{arg->gid.index(), end};
    Json ar = text.range(stretch);
    sym["children"].push_back(symbol(text.chunk(stretch), kVariable, ar, ar));
  }
  parent["children"].push_back(std::move(sym));
}

}  // namespace

void UriHandler::compile(std::string text, int32_t version) {
  text_ = std::move(text);
  version_ = version;
  auto result = OVCompiler::instance().compile(text_, uri_, version, false);
  if (result && OVServerCommands::instance().doXml()) {
    if (const auto* success = result->compileResult->asCompileSuccess()) {
      const std::string target = xmlTargetUri(uri_);
      if (target != uri_) {
        OVClient::instance().createFile(target, success->xml);
      } else if (!toldXmlReplacesSource_) {
        // A source named like its output: the XML would take its place.
        toldXmlReplacesSource_ = true;
        OVClient::instance().showError("Orvalin: no XML is written for " + uri_ +
                                       ": it would replace the source itself; give the source another "
                                       "extension, such as .orvalin");
      }
    }
  }
  if (ovCompileResultOpt_) {
    Disposer::instance().drop(std::move(ovCompileResultOpt_->orvalinSource));
    Disposer::instance().drop(std::move(ovCompileResultOpt_->compileResult));
  }
  ovCompileResultOpt_ = std::move(result);
}

Json UriHandler::getCompletionItems(const Json& params) const {
  return Json(Completions::instance().getCompletionItems(params, text_, ovCompileResultOpt_));
}

std::optional<Json> UriHandler::getHover(params::Position position) const {
  OV_DEBUG("getHover: {}:{}", position.line, position.character);
  if (!ovCompileResultOpt_) return std::nullopt;
  dsl::SmartPtr smart =
      ovCompileResultOpt_->orvalinSource->findSmartByIndex(position.line, position.character);
  if (!smart) return std::nullopt;
  std::string markdown = smart->getMarkdown();
  OV_DEBUG("markdown=\n{}", markdown);
  dsl::SourceIndexRange sir = smart->sir();
  return Json{{"contents", {{"kind", "markdown"}, {"value", markdown}}},
              {"range", getRange(smart->getOrvalinSource().text(), {sir.index, sir.indexLim})}};
}

std::optional<Json> UriHandler::getLocation(params::Position position) const {
  OV_DEBUG("getLocation: {}:{}", position.line, position.character);
  if (!ovCompileResultOpt_) return std::nullopt;
  dsl::SmartPtr smart =
      ovCompileResultOpt_->orvalinSource->findSmartByIndex(position.line, position.character);
  if (!smart) return std::nullopt;
  OV_DEBUG("getLocation: s.class={}", smart->kindName());
  OVCompiler& compiler = OVCompiler::instance();
  switch (smart->kind()) {
    case dsl::Smart::Kind::Behavior: {
      const auto& b = static_cast<const dsl::SmartBehavior&>(*smart);
      OV_DEBUG("SmartBehavior: behaviorId=`{}`", b.behavior->id);
      return compiler.getLocationForBehavior(b.behavior->id, std::nullopt);
    }
    case dsl::Smart::Kind::BehaviorSetting: {
      const auto& b = static_cast<const dsl::SmartBehaviorSetting&>(*smart);
      std::string setting(b.idExpression->gid.lexeme());
      OV_DEBUG("SmartBehaviorSetting: behaviorId=`{}` settingId=`{}`", b.behavior->id, setting);
      return compiler.getLocationForBehavior(b.behavior->id, setting);
    }
    case dsl::Smart::Kind::ExternalDef: {
      const auto& e = static_cast<const dsl::SmartExternalDef&>(*smart);
      OV_DEBUG("SmartExternalDef: qid=`{}`", e.qid.toString());
      return compiler.getLocationForQID(e.qid);
    }
    case dsl::Smart::Kind::WithDefinition:
      return definitionOf(static_cast<const dsl::SmartWithDefinition&>(*smart));
    case dsl::Smart::Kind::Insert: {
      const auto& insert = static_cast<const dsl::SmartInsert&>(*smart);
      std::string relUri = insert.relUri();
      std::string sourceUri = insert.sourceUri();
      OV_DEBUG("SmartInsert: relUri={} sourceUri={}", relUri, sourceUri);
      return Json{{"uri", insertedTarget(sourceUri, relUri)}, {"range", simpleRange()}};
    }
    case dsl::Smart::Kind::Unit: {
      const auto& unit = static_cast<const dsl::SmartUnit&>(*smart);
      if (!unit.unitInfo.position) return std::nullopt;
      return compiler.getLocationForUnit(*unit.unitInfo.position);
    }
    default:
      return std::nullopt;
  }
}

Json UriHandler::definitionOf(const dsl::SmartWithDefinition& use) const {
  const dsl::Smart* d =
      use.definitionSymbolEntry ? use.definitionSymbolEntry->smartDefinition.get() : nullptr;
  const dsl::Smart& target = d ? *d : use;
  std::string uri = d ? d->getOrvalinSource().sourceUri() : uri_;
  OV_DEBUG("SmartWithDefinition: sourceUri={}", uri);
  // A definition in the document itself goes out under the URI the editor
  // knows the document by; one in an inserted mission leads to that file.
  std::string located = d && uri != pathOfUri(uri_) ? insertedTarget(uri, d->getOrvalinSource().filename())
                                                    : adjustSourceUri(uri_);
  dsl::SourceIndexRange sir = target.sir();
  // The editor opens the file as it lies on disk, with the lines and blanks
  // that loading trimmed from its start.
  const dsl::SourceContent& file = target.getOrvalinSource();
  if (file.lead().empty())
    return Json{{"uri", located}, {"range", getRange(file.text(), {sir.index, sir.indexLim})}};
  const auto shift = static_cast<int32_t>(file.lead().size());  // characters up to U+0020: one unit each
  return Json{{"uri", located},
              {"range", getRange(file.lead() + file.text(), {sir.index + shift, sir.indexLim + shift})}};
}

std::optional<Json> UriHandler::getDocumentSymbol() const {
  OV_TRACE("getDocumentSymbol: ovCompileResultOpt={}",
           ovCompileResultOpt_ ? ovCompileResultOpt_->toString() : std::string("None"));
  if (!ovCompileResultOpt_) return std::nullopt;
  const core::CompileResult& result = *ovCompileResultOpt_->compileResult;
  core::TopLevelPtr top = core::successTopLevel(result);
  if (!top) {
    const auto* failure = result.asFailure();
    if (failure) top = failure->topLevel;
  }
  if (!top || !top->missionElem) return std::nullopt;
  return doGetDocumentSymbol(ovCompileResultOpt_->orvalinSource->text, *top);
}

Json UriHandler::doGetDocumentSymbol(const std::string& source, const ast::OrvalinTopLevel& top) {
  const TextPositions text(source);
  const ast::MissionElem& element = *top.missionElem;
  std::string name = element.id.empty() ? std::string("anonymous") : std::string(element.id);
  Json range = text.range({element.index(), element.indexLim()});
  Json selection;
  if (const auto* mission = ast::as<ast::MissionType>(&element)) {
    selection = text.range({mission->gid.index(), mission->gid.indexLim()});
  } else {
    const auto* aggregate = ast::as<ast::AggregateType>(&element);
    const ast::Terminal& t = aggregate && aggregate->gid ? *aggregate->gid : element.kw;
    selection = text.range({t.index(), t.indexLim()});
  }
  Json root = symbol(name, kObject, range, selection);
  root["detail"] = std::string(element.what);
  root["children"] = Json::array();
  if (element.defineArgs) prepareArguments("arguments", **element.defineArgs, text, root);
  if (element.defineOutput) prepareArguments("output", **element.defineOutput, text, root);
  for (const auto& choice : element.choices) {
    const auto b = ast::as<ast::MATypeChoiceBehavior>(choice);
    if (!b) continue;
    const ast::Terminal& gid = b->behavior->gid;
    Json r = text.range({gid.index(), gid.indexLim()});
    Json sym = symbol(std::string(gid.lexeme()), kFunction, r, r);
    sym["detail"] = "behavior";
    root["children"].push_back(std::move(sym));
  }
  return root;
}

std::optional<Json> UriHandler::formatSource(const Formatter& formatter) const {
  OV_DEBUG("formatSource: compileResult={}",
           ovCompileResultOpt_ ? ovCompileResultOpt_->compileResult->toString().substr(0, 40)
                               : std::string("None"));
  if (!formatter || !ovCompileResultOpt_) return std::nullopt;
  auto facade = OVCompiler::instance().orvalin();
  if (!facade) return std::nullopt;
  auto lock = core::CompileSession::lock();
  // Syntax-only, publishing nothing: the document's diagnostic stays the
  // one of its last full compile.
  auto chosen = *ovCompileResultOpt_;
  // A compile that could not finish left the result of an earlier text:
  // formatting that one would put the old text in place of what the editor
  // holds now.
  const bool current = chosen.orvalinSource->text == text_;
  const auto* failure = chosen.compileResult->asFailure();
  if (current && failure && failure->isSyntax) return std::nullopt;
  if (!current || failure) {
    auto again = OVCompiler::instance().compile(text_, uri_, version_, true);
    if (!again || !again->compileResult->asParseSuccess()) return std::nullopt;
    chosen = *again;
  }
  core::TopLevelPtr top = core::successTopLevel(*chosen.compileResult);
  if (!top) return std::nullopt;
  std::string formatted = formatter(*chosen.orvalinSource, *top);
  // A formatter fault must not replace the user's text with one that no
  // longer parses.
  auto check = facade->compile(dsl::makeSource(formatted, chosen.orvalinSource->filename), true);
  if (!check->asParseSuccess()) {
    OV_ERROR("formatSource: the formatted text of {} does not parse: {}", uri_, check->toString());
    return std::nullopt;
  }
  return Json{{"range", getFullRange(chosen.orvalinSource->text)}, {"newText", formatted}};
}

Json UriHandler::rangeFrom1basedPositions(core::Position start, core::Position end) {
  return {{"start", position(start.line - 1, start.col - 1)}, {"end", position(end.line - 1, end.col - 1)}};
}

Json UriHandler::getRange(const std::string& text, IndexRange sir) {
  // A range's end is the place after its last character: at a line break or
  // the end of the text that is the line's length, one column further than
  // the break's own position, which would drop the last character of a name
  // that ends its line.
  return TextPositions(text).range(sir);
}

Json UriHandler::getFullRange(const std::string& text) {
  // Lines are counted as the editor counts them: a lone "\r" ends one too
  // (a comment may hold it), else the edit would stop short of the text's
  // end and leave its tail behind the new text.
  int32_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++n;
  }
  return {{"start", position(0, 0)}, {"end", position(n + 1, 0)}};
}

std::string UriHandler::getChunk(const std::string& text, IndexRange sir) {
  return TextPositions(text).chunk(sir);
}

Json UriHandler::simpleRange() { return {{"start", position(0, 0)}, {"end", position(0, 1)}}; }

std::string UriHandler::adjustSourceUri(const std::string& sourceUri) {
  std::string path = sourceUri.rfind("file://", 0) == 0 ? OVCompiler::filePathOfUri(sourceUri) : sourceUri;
  std::string asUri = sourceUri.rfind("file:", 0) == 0 ? sourceUri : fileUriOf(path);
  if (exists(path)) return asUri;
  // The last ".../skarvo-application/" of a one-line path: its sources live
  // under "Missions/" there. (A std::regex here made this the costliest
  // compile of the build.)
  static constexpr std::string_view kApp = "/skarvo-application/";
  const size_t at = path.rfind(kApp);
  if (at != std::string::npos && path.find_first_of("\n\r") == std::string::npos) {
    const size_t rest = at + kApp.size();
    std::string candidate = path.substr(0, rest) + "Missions/" + path.substr(rest);
    if (exists(candidate)) return fileUriOf(candidate);
  }
  return asUri;
}

std::string UriHandler::xmlTargetUri(const std::string& uri) { return cutil::replaceExtension(uri, ".ox"); }

}  // namespace orvalin::lsp
