/*
 * Validates and parses component ids, and serves the behavior and sensor components of one
 * knowledge base with their element URIs. A query reads a cached list; while that is still null,
 * the ids are fetched from the vehicle definitions, parsed into CIDs and joined with their
 * elements from the element-URI table. The two list pointers are the shared state, guarded by
 * mutex_; the lists themselves are const, so a caller may go on reading one after it has been
 * replaced.
 */
#include "core/info/ComponentMan.h"

#include <algorithm>
#include <stdexcept>

#include <utf8proc.h>

#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/Console.h"
#include "core/cutil/Logger.h"
#include "core/info/BaseInfo.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/session/CompileSession.h"

namespace orvalin::info {
namespace {

// Letters (Lu, Ll, Lt, Lm, Lo), decimal digits (Nd) and "_", judged per
// UTF-16 code unit: a character outside the BMP (two units, each a
// surrogate) fails, as does anything that is not UTF-8.
bool okPart(std::string_view part) {
  // An empty part skips the loop and passes, so ":Name" is a component id with an empty module
  // name.
  size_t i = 0;
  while (i < part.size()) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(part.data() + i),
                                    static_cast<utf8proc_ssize_t>(part.size() - i), &cp);
    // utf8proc_iterate returns a negative code for malformed UTF-8. Stopping at n <= 0 also
    // guarantees that i moves forward, without which the loop might not end.
    if (n <= 0 || cp > 0xFFFF) return false;
    if (cp != '_') {
      switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
          break;
        default:
          return false;
      }
    }
    i += static_cast<size_t>(n);
  }
  return true;
}

// Cut at every ":"; empty pieces at the end dropped, others kept.
std::vector<std::string_view> splitId(std::string_view text) {
  // "A:b::" gives "A" and "b", ":b" gives an empty piece and "b", and ":" gives no pieces, since
  // both are empty and get dropped. The views point into `text`, which must outlive them.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

}  // namespace

// The checks read the members, because m and c have been moved from by then. The module name is
// checked first, so it is the one reported when both are invalid.
CID::CID(std::string m, std::string c) : moduleName(std::move(m)), componentName(std::move(c)) {
  if (!okPart(moduleName)) throw std::invalid_argument("requirement failed: moduleName=`" + moduleName + "`");
  if (!okPart(componentName))
    throw std::invalid_argument("requirement failed: componentName=`" + componentName + "`");
}

bool CID::ok(std::string_view text) {
  const auto pieces = splitId(text);
  return pieces.size() == 2 && okPart(pieces[0]) && okPart(pieces[1]);
}

CID CID::fromString(std::string_view text) {
  const auto pieces = splitId(text);
  if (pieces.size() != 2)
    throw std::invalid_argument("requirement failed: not a component id: `" + std::string(text) + "`");
  return CID(std::string(pieces[0]), std::string(pieces[1]));
}

// The knowledge base owns this manager through a shared pointer, so the way back is weak; a shared
// one would keep both alive for good. Each use locks it and must cope with null.
ComponentMan::ComponentMan(std::weak_ptr<BaseInfo> baseInfo) : baseInfo_(std::move(baseInfo)) {
  OV_DEBUG("CREATE ComponentMan");
}

std::shared_ptr<ComponentMan> ComponentMan::current() {
  return core::CompileSession::instance().newestComponentMan();
}

void ComponentMan::publish(std::shared_ptr<ComponentMan> man) {
  core::CompileSession::instance().setNewestComponentMan(std::move(man));
}

std::shared_ptr<const ComponentMan::Defs> ComponentMan::buildDefs(std::vector<std::string> ids,
                                                                  std::string_view what) {
  cutil::sortByCodeUnits(ids);
  auto defs = std::make_shared<Defs>();
  defs->reserve(ids.size());
  for (const std::string& id : ids) {
    try {
      CID cid = CID::fromString(id);
      defs->push_back(ComponentDef{cid, getElementURIs(cid)});
    } catch (const std::invalid_argument& e) {
      // One malformed id in the vehicle definitions must not hide all others.
      cutil::cliError("Ignoring " + std::string(what) + " id `" + id + "`: " + e.what());
    }
  }
  return defs;
}

void ComponentMan::setBehaviorDefs() {
  auto kb = baseInfo_.lock();
  // The list is built before mutex_ is taken, so readers are not held up while definitions load.
  // Without a knowledge base an empty list is stored rather than null, which behaviorDefs() would
  // take for not yet built.
  auto defs = kb ? buildDefs(kb->kelvaneDefs().getBehaviorIds(), "behavior") : std::make_shared<const Defs>();
  std::lock_guard<std::mutex> lock(mutex_);
  behaviorDefs_ = std::move(defs);
}

void ComponentMan::setSensorDefs() {
  auto kb = baseInfo_.lock();
  auto defs = kb ? buildDefs(kb->kelvaneDefs().getSensorIds(), "sensor") : std::make_shared<const Defs>();
  std::lock_guard<std::mutex> lock(mutex_);
  sensorDefs_ = std::move(defs);
}

void ComponentMan::setBehaviorDefsIfNotAlready() { (void)behaviorDefs(); }
void ComponentMan::setSensorDefsIfNotAlready() { (void)sensorDefs(); }

// The first lock must be released before setBehaviorDefs(), which takes the same non-recursive
// mutex. Two threads may both find null and build; the later store wins, and the second lock
// returns whichever list is current by then.
std::shared_ptr<const ComponentMan::Defs> ComponentMan::behaviorDefs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (behaviorDefs_) return behaviorDefs_;
  }
  setBehaviorDefs();
  std::lock_guard<std::mutex> lock(mutex_);
  return behaviorDefs_;
}

std::shared_ptr<const ComponentMan::Defs> ComponentMan::sensorDefs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sensorDefs_) return sensorDefs_;
  }
  setSensorDefs();
  std::lock_guard<std::mutex> lock(mutex_);
  return sensorDefs_;
}

std::vector<CID> ComponentMan::getBehaviorDefIds() {
  // The table is held for the loop: a reload may replace it meanwhile.
  const auto defs = behaviorDefs();
  std::vector<CID> ids;
  for (const ComponentDef& d : *defs) ids.push_back(d.cid);
  return ids;
}

std::vector<CID> ComponentMan::getSensorDefIds() {
  const auto defs = sensorDefs();
  std::vector<CID> ids;
  for (const ComponentDef& d : *defs) ids.push_back(d.cid);
  return ids;
}

std::optional<ComponentDef> ComponentMan::getBehaviorDef(const CID& cid) {
  const auto defs = behaviorDefs();
  for (const ComponentDef& d : *defs)
    if (d.cid == cid) return d;
  return std::nullopt;
}

std::optional<ComponentDef> ComponentMan::getSensorDef(const CID& cid) {
  const auto defs = sensorDefs();
  for (const ComponentDef& d : *defs)
    if (d.cid == cid) return d;
  return std::nullopt;
}

// Finds the module's directory first, then the component by its exact name. A knowledge base that
// is gone, an unknown module and an unknown component all give an empty list, so callers cannot
// tell these cases apart.
std::vector<ElementURI> ComponentMan::getElementURIs(const CID& cid) {
  auto kb = baseInfo_.lock();
  if (!kb) return {};
  const auto table = kb->elementUriMan().allNamespaces();
  const auto dir = table->find(lowerCaseKey(cid.moduleName) + "Module/");
  if (dir == table->end()) return {};
  const auto comp = dir->second.find(cid.componentName);
  if (comp == dir->second.end()) return {};
  return comp->second;
}

std::optional<ElementURI> ComponentMan::getElementURI(const QID& qid) {
  auto kb = baseInfo_.lock();
  if (!kb) return std::nullopt;
  return kb->elementUriMan().getElementURI(qid);
}

}  // namespace orvalin::info
