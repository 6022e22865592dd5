/*
 * Holds a source's text, name and location in one shared content object and answers an editor
 * position with the annotation found there. An annotation added through addSmart or a shorthand is
 * given that content object and, while annotating is on, joins the list that findSmartByIndex
 * searches. Owners passed to keepTree go into one list shared with annotations, so the trees live
 * as long as an annotation needs them. Lines are split by byte offset, whereas annotation ranges
 * count UTF-16 units.
 */
#include "core/dsl/OrvalinSource.h"

#include <algorithm>
#include <stdexcept>

#include "core/cutil/FastHash.h"
#include "core/cutil/Logger.h"
#include "core/dsl/Smart.h"

namespace orvalin::dsl {

namespace {

// "/+" replaced once by "": the first run of slashes, wherever it stands.
std::string withoutFirstSlashRun(std::string_view s) {
  const size_t b = s.find('/');
  if (b == std::string_view::npos) return std::string(s);
  size_t e = b;
  while (e < s.size() && s[e] == '/') ++e;
  // For "ab//c/d", b is 2 and e stops at 4, so the result is "abc/d"; the later slash stays.
  return std::string(s.substr(0, b)) + std::string(s.substr(e));
}

}  // namespace

RootUriAndSourceUri::RootUriAndSourceUri(std::string rootUri, std::string sourceUri)
    : rootUri_(std::move(rootUri)), sourceUri_(std::move(sourceUri)) {
  // Comparing from position 0 is valid for any sourceUri, also one shorter than rootUri, which
  // then fails to match. An empty rootUri matches every source.
  const bool ok = sourceUri_.compare(0, rootUri_.size(), rootUri_) == 0;
  OV_DEBUG("\n   rootUri={}\n sourceUri={}\n        ok={}\n", rootUri_, sourceUri_, ok);
  if (!ok)
    throw std::invalid_argument("requirement failed: rootUri=" + rootUri_ +
                                " not a prefix of sourceUri=" + sourceUri_);
  // Needs the prefix check above: with a rootUri longer than sourceUri, substr would throw
  // std::out_of_range instead.
  relativeUri_ = withoutFirstSlashRun(std::string_view(sourceUri_).substr(rootUri_.size()));
}

std::string RootUriAndSourceUri::toString() const {
  return "RootUriAndSourceUri(" + rootUri_ + "," + sourceUri_ + ")";
}

SourceContent::SourceContent(std::string text, std::string filename, std::optional<RootUriAndSourceUri> rusu,
                             std::string lead)
    : text_(std::move(text)),
      filename_(std::move(filename)),
      rusu_(std::move(rusu)),
      lead_(std::move(lead)) {}

core::Position SourceContent::positionOf(int32_t index) const {
  return onDisk(cutil::computePositionFromIndex(text(), index));
}

std::string SourceContent::rootUri() const { return rusu_ ? rusu_->rootUri() : std::string(kAdhocRootUri); }
std::string SourceContent::sourceUri() const { return rusu_ ? rusu_->sourceUri() : filename_; }
std::string SourceContent::relativeUri() const { return rusu_ ? rusu_->relativeUri() : filename_; }

OrvalinSource::OrvalinSource(std::string text_, std::string filename_,
                             std::optional<RootUriAndSourceUri> rusuOpt, std::string lead)
    : file_(std::make_shared<const SourceContent>(std::move(text_), std::move(filename_), std::move(rusuOpt),
                                                  std::move(lead))),
      text(file_->text()),
      filename(file_->filename()) {}

size_t OrvalinSource::hash() const {
  size_t h = std::hash<std::string>()(text);
  h = cutil::hashCombine(h, std::hash<std::string>()(filename));
  if (const auto& r = rusuOpt()) {
    h = cutil::hashCombine(h, std::hash<std::string>()(r->rootUri()));
    h = cutil::hashCombine(h, std::hash<std::string>()(r->sourceUri()));
  }
  return h;
}

std::string OrvalinSource::toString() const {
  const auto& r = rusuOpt();
  return "OrvalinSource(" + text + "," + filename + "," +
         (r ? "Some(" + r->toString() + ")" : std::string("None")) + ")";
}

std::shared_ptr<OrvalinSource> OrvalinSource::withFilename(std::string name) const {
  // Passes the lead on, so that positionOf on the new source still counts over the file.
  return std::make_shared<OrvalinSource>(text, std::move(name), rusuOpt(), file_->lead());
}

void OrvalinSource::addSmart(std::shared_ptr<Smart> smart) {
  if (!smart) throw std::logic_error("requirement failed: addSmart of nothing");
  // Set even when annotating is off, because default hover text reads the source through it.
  smart->setOrvalinSource(file_);
  if (!annotates_) return;
  // The list itself is shared, so an owner added later also reaches this annotation. A DefineArg
  // annotation is left out: it holds copies instead of nodes, and a tree refers back to it through
  // symbol entries, so owning the trees would close a reference cycle.
  if (smart->kind() != Smart::Kind::DefineArg) smart->keepTrees(trees_);
  smarts_.push_back(std::move(smart));
}

void OrvalinSource::keepTree(std::shared_ptr<const void> owner) {
  if (!owner) return;
  for (const auto& o : trees_->owners)
    if (o == owner) return;
  trees_->owners.push_back(std::move(owner));
}

void OrvalinSource::addSmartKeyword(const ast::Terminal& kw) {
  if (annotates_) addSmart(std::make_shared<SmartKeyword>(kw));
}

void OrvalinSource::addSmartExternalDef(const ast::Ptr<ast::IdExpression>& idExpr, const info::QID& qid) {
  if (annotates_) addSmart(std::make_shared<SmartExternalDef>(idExpr, qid));
}

void OrvalinSource::addSmartBehavior(const ast::Ptr<ast::Behavior>& behavior) {
  if (annotates_) addSmart(std::make_shared<SmartBehavior>(behavior));
}

void OrvalinSource::addSmartBehaviorSetting(const ast::Ptr<ast::Behavior>& behavior,
                                            const ast::Ptr<ast::IdExpression>& idExpression) {
  if (annotates_) addSmart(std::make_shared<SmartBehaviorSetting>(behavior, idExpression));
}

SmartPtr OrvalinSource::findSmartByIndex(int32_t line, int32_t column) const {
  if (line < 0 || column < 0) return nullptr;
  // Lines split at "\n" only; offsets are bytes here and become UTF-16 below.
  const std::string& t = text;
  size_t start = 0;
  for (int32_t l = 0; l < line; ++l) {
    const size_t nl = t.find('\n', start);
    if (nl == std::string::npos) return nullptr;
    start = nl + 1;
  }
  const size_t nl = t.find('\n', start);
  const size_t end = nl == std::string::npos ? t.size() : nl;
  const core::SourceText& st = sourceText();
  const int32_t lineStart16 = st.toUtf16(start);
  const int32_t lineLen16 = st.toUtf16(end) - lineStart16;
  // Clamping keeps the place from running into the next line: with a line start of 10 and a length
  // of 3, column 9 gives 13, the offset of the line break.
  const int32_t at = lineStart16 + std::min(column, lineLen16);

  SmartPtr best;
  int64_t bestLen = 0;
  // With ranges 0 to 20 and 5 to 9, offset 6 lies in both and length 4 beats 20. An empty range
  // holds no offset and is never found.
  for (const SmartPtr& s : smarts_) {
    const SourceIndexRange r = s->sir();
    if (r.index <= at && at < r.indexLim) {
      const int64_t len = int64_t(r.indexLim) - r.index;
      if (!best || len < bestLen) {  // strict: the first attached wins a tie
        best = s;
        bestLen = len;
      }
    }
  }
  return best;
}

}  // namespace orvalin::dsl
