/*
 * Loads the declarations of the application's modules and serves them as definitions by
 * identifier, behaviors with their settings, and sensor ids. A load lists the modules, turns each
 * one's schema or packaged JSON into definitions, and derives the lookup tables from the combined
 * list. The tables are built as one object and swapped in whole under mutex_; queries take that
 * object through tables(), which loads on demand, and then read it without the lock.
 */
#include "core/info/KelvaneDefs.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/session/CompileSession.h"
#include "core/session/PackagedData.h"

namespace orvalin::info {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isPackaged(std::string_view path) {
  for (const core::PackagedFile& f : core::packagedFiles())
    if (f.name == path) return true;
  return false;
}

}  // namespace

std::shared_ptr<KelvaneDefs> KelvaneDefs::create(std::shared_ptr<const core::BaseResources> baseResources) {
  auto defs = std::make_shared<KelvaneDefs>(Tag{}, std::move(baseResources));
  core::CompileSession::instance().setNewestKelvaneDefs(defs);
  return defs;
}

std::shared_ptr<KelvaneDefs> KelvaneDefs::current() {
  return core::CompileSession::instance().newestKelvaneDefs();
}

KelvaneDefs::KelvaneDefs(Tag, std::shared_ptr<const core::BaseResources> baseResources)
    : baseResources_(std::move(baseResources)) {}

// The lock is held through the load, so threads arriving meanwhile wait instead of loading at the
// same time. doLoad() must therefore not call tables() or a query built on it: the mutex is not
// recursive.
std::shared_ptr<const KelvaneDefs::Tables> KelvaneDefs::tables() {
  std::lock_guard<std::mutex> lock(mutex_);
  // "Loaded" means holding at least one definition: an empty load is retried.
  if (!tables_ || tables_->defs.empty()) tables_ = doLoad();
  return tables_;
}

void KelvaneDefs::prepareKelvaneDefsIfNotAlready() { (void)tables(); }

void KelvaneDefs::loadKelvaneDefs() {
  std::lock_guard<std::mutex> lock(mutex_);
  OV_DEBUG("loading KelvaneDefs");
  tables_ = doLoad();
  OV_DEBUG("loaded {} kelvaneDefs", tables_->defs.size());
  OV_DEBUG("loaded {} behaviors", tables_->behaviours.size());
}

std::shared_ptr<const KelvaneDefs::Tables> KelvaneDefs::doLoad() {
  auto t = std::make_shared<Tables>();
  t->defs = getKelvaneDefs();
  for (const KelvaneDef& d : t->defs) t->byQid.insert_or_assign(d.qid, d);
  // Settings in definition order; of several entries with one QID the last
  // counts, at the place of the first.
  std::vector<const KelvaneDef*> distinct;
  std::unordered_set<QID> seen;
  // The pointers lead into byQid, not defs, so a repeated QID yields its last entry. They stay
  // valid because byQid is not changed after this point and an unordered_map does not move its
  // elements.
  for (const KelvaneDef& d : t->defs)
    if (seen.insert(d.qid).second) distinct.push_back(&t->byQid.at(d.qid));
  // A setting of behavior `B` prints as `B.` + its name: each definition is
  // filed under every text before one of its dots, in definition order, so
  // that a behavior finds its settings in one look-up.
  std::vector<std::string> printedOf;
  // The keys are views into printedOf, so that vector must be complete before they are taken and
  // stay unchanged afterwards. "M:b.s" is filed under "M:b", and "M:b.s.t" under both "M:b" and
  // "M:b.s".
  std::unordered_map<std::string_view, std::vector<size_t>> byHead;
  printedOf.reserve(distinct.size());
  for (const KelvaneDef* d : distinct) printedOf.push_back(d->qid.toString());
  for (size_t i = 0; i < printedOf.size(); ++i) {
    const std::string_view printed = printedOf[i];
    for (size_t dot = printed.find('.'); dot != std::string_view::npos; dot = printed.find('.', dot + 1))
      byHead[printed.substr(0, dot)].push_back(i);
  }
  for (size_t bi = 0; bi < distinct.size(); ++bi) {
    const KelvaneDef* b = distinct[bi];
    if (!b->isBehavior()) continue;
    const std::string& id = printedOf[bi];
    std::vector<SymbolAndUnitInfo> settings;
    static const std::vector<size_t> kNone;
    const auto filed = byHead.find(id);
    for (const size_t di : filed != byHead.end() ? filed->second : kNone) {
      const KelvaneDef* d = distinct[di];
      const std::string& printed = printedOf[di];
      // The definition was filed under id, so the character at id.size() is the dot: with id
      // "M:b", the name in "M:b.s" starts at 3 + 1 = 4 and is "s".
      std::string symbol = printed.substr(id.size() + 1);
      // "M:b.s.t" would give behavior "M:b" the name "s.t", for which the SymbolAndUnitInfo
      // constructor throws. Leaving it out here keeps one such definition from ending the whole
      // load.
      if (symbol.find('.') != std::string::npos) {
        cutil::cliError("Ignoring the definition `" + printed + "`: the setting name `" + symbol +
                        "` of behavior `" + id + "` contains \".\"");
        continue;
      }
      settings.emplace_back(std::move(symbol),
                            units::UnitInfo(d->unitType.value_or("unknownUnits"), d->baseUnit));
    }
    // A behavior without settings is stored with an empty list, so that getBehaviorIds() and
    // getResolvedBehavior() still know it.
    t->behaviours.insert_or_assign(id, std::move(settings));
  }
  return t;
}

// The order of the modules fixes the order of the definitions, and so decides which of several
// entries with one QID counts as the last.
std::vector<KelvaneDef> KelvaneDefs::getKelvaneDefs() {
  std::vector<KelvaneDef> all;
  if (baseResources_->isDir()) {
    const std::string dir = baseResources_->skarvoDir();
    for (const std::string& module : getModuleNames(dir)) {
      auto defs = getKelvaneDefsFromXsd(dir, module);
      all.insert(all.end(), std::make_move_iterator(defs.begin()), std::make_move_iterator(defs.end()));
    }
  } else {
    for (const std::string& module : core::BaseResourcesPackaged::instance()->getModuleNames()) {
      auto defs = getKelvaneDefsFromJson(module);
      all.insert(all.end(), std::make_move_iterator(defs.begin()), std::make_move_iterator(defs.end()));
    }
  }
  return all;
}

std::vector<KelvaneDef> KelvaneDefs::getKelvaneDefsFromXsd(const std::string& dir,
                                                           const std::string& module) {
  // A schema that exists but cannot be read gives no definitions at all. The packaged ones are
  // used only when there is no schema, so a broken schema is reported instead of being hidden
  // behind packaged data.
  if (auto read = getModuleObjects(dir, module)) {
    if (read->error) {
      cutil::cliError("Module `" + module + "`: cannot read " + read->path + ": " + *read->error +
                      "; its definitions are missing");
      return {};
    }
    return fromModuleObjects(module, read->objects);
  }
  // No schema in the working copy: the packaged definitions of that module,
  // when the snapshot has them. Without either the module is left out rather
  // than ending the process (a language server must keep serving).
  if (!isPackaged("json/module" + module + ".json")) {
    cutil::cliError("Module `" + module + "`: no schema " + dir + "/Modules/" + module +
                    ".xsd and no packaged definitions; its definitions are missing");
    return {};
  }
  return getKelvaneDefsFromJson(module);
}

std::vector<KelvaneDef> KelvaneDefs::getKelvaneDefsFromJson(const std::string& module) {
  const core::ResourceResult r =
      core::BaseResourcesPackaged::instance()->loadResource("json/module" + module + ".json");
  return fromModuleObjects(module, ModuleJsonParser::parseJsonString(r.text()));
}

std::vector<KelvaneDef> KelvaneDefs::fromModuleObjects(const std::string& module,
                                                       const std::vector<ModuleObject>& objects) {
  std::vector<KelvaneDef> defs;
  defs.reserve(objects.size());
  // No unit or base unit is passed on, so settings made from these definitions get "unknownUnits"
  // in doLoad().
  for (const ModuleObject& o : objects) defs.emplace_back(QID(module, o.name), o.type);
  return defs;
}

std::vector<std::string> KelvaneDefs::getModuleNames(const std::string& dir) {
  namespace fs = std::filesystem;
  const std::string srcDir = dir + "/Source";
  OV_DEBUG("srcDir = {}", srcDir);
  std::vector<std::string> names;
  std::error_code ec;
  // With error codes, a failed directory step ends the loop instead of throwing. The inner loop
  // has its own code, so that one unreadable module directory does not end the search for the
  // others.
  for (fs::directory_iterator it(srcDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    const std::string dirName = it->path().filename().string();
    if (!endsWith(dirName, "Module") || !it->is_directory(ec2)) continue;
    // The directory's files in name order, so the choice among several
    // *Module.h files does not depend on the file system.
    std::vector<std::string> files;
    std::error_code ec3;
    for (fs::directory_iterator f(it->path(), ec3), fend; !ec3 && f != fend; f.increment(ec3)) {
      std::error_code ec4;
      const std::string name = f->path().filename().string();
      if (endsWith(name, "Module.h") && f->is_regular_file(ec4)) files.push_back(name);
    }
    // Headers found before the failure are not used, because the first in name order may be among
    // those not reached.
    if (ec3) {
      cutil::cliError(it->path().string() + ": cannot be read (" + ec3.message() +
                      "); its module is left out");
      continue;
    }
    if (files.empty()) continue;
    std::sort(files.begin(), files.end());
    // The module name comes from the header, not the directory: "NavModule.h" has 11 characters
    // and the suffix 8, which leaves "Nav".
    names.push_back(files.front().substr(0, files.front().size() - std::string_view("Module.h").size()));
  }
  // A missing Source directory is not reported; it simply gives an empty list.
  if (ec && ec != std::errc::no_such_file_or_directory)
    cutil::cliError(srcDir + ": cannot be read (" + ec.message() + "); no module is known");
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<KelvaneDefs::ModuleObjects> KelvaneDefs::getModuleObjects(const std::string& dir,
                                                                        const std::string& module) {
  const std::string path = dir + "/Modules/" + module + ".xsd";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  ModuleObjects out;
  out.path = path;
  // A parse problem arrives in the result's error field, an unreadable file as an exception. Both
  // end up in out.error, so callers have one place to check.
  try {
    ModuleXsdParser::Result r = ModuleXsdParser::parseModule(module, cutil::loadFile(path));
    out.objects = std::move(r.objects);
    out.error = std::move(r.error);
  } catch (const cutil::FileError& e) {
    out.error = e.what();
  }
  return out;
}

std::optional<KelvaneDef> KelvaneDefs::getKelvaneDef(const QID& qid) {
  const auto t = tables();
  const auto it = t->byQid.find(qid);
  if (it == t->byQid.end()) return std::nullopt;
  return it->second;
}

std::vector<KelvaneDef> KelvaneDefs::getAllKelvaneDefs() { return tables()->defs; }

KelvaneDefs::BehaviorMap KelvaneDefs::getBehaviors() { return tables()->behaviours; }

std::vector<std::string> KelvaneDefs::getBehaviorIds() {
  const auto t = tables();
  std::vector<std::string> ids;
  ids.reserve(t->behaviours.size());
  for (const auto& [id, _] : t->behaviours) ids.push_back(id);
  return ids;
}

std::optional<ResolvedBehavior> KelvaneDefs::getResolvedBehavior(const std::string& id) {
  const auto t = tables();
  const auto it = t->behaviours.find(id);
  if (it == t->behaviours.end()) return std::nullopt;
  return ResolvedBehavior(id, it->second);
}

// Reads the full list rather than byQid, so a sensor defined twice appears twice, unlike the ids
// of getBehaviorIds(), which are map keys and therefore unique and sorted.
std::vector<std::string> KelvaneDefs::getSensorIds() {
  const auto t = tables();
  std::vector<std::string> ids;
  for (const KelvaneDef& d : t->defs)
    if (d.isSensor()) ids.push_back(d.qid.toString());
  return ids;
}

}  // namespace orvalin::info
