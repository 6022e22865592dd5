/*
 * Supplies resource text from a directory on disk or from the file table built into the program.
 * The directory provider reports a missing or unreadable file as a failure result for the caller
 * to inspect. The packaged provider returns only successes, since it logs and ends the process
 * otherwise, which is why the module list is read without checking ok().
 */
#include "core/session/BaseResources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/session/PackagedData.h"

namespace orvalin::core {
namespace {

[[noreturn]] void packagedFailure(const std::string& resourcePath, const std::string& why) {
  OV_ERROR("Unexpected: Cannot load resource: `{}`. Exception: '{}' -- Please report this bug.", resourcePath,
           why);
  cutil::flushLog();
  std::exit(1);
}

}  // namespace

BaseResourcesDir::BaseResourcesDir(std::string skarvoDir) : skarvoDir_(std::move(skarvoDir)) {}

std::string BaseResourcesDir::toString() const { return "BaseResourcesDir(" + skarvoDir_ + ")"; }

ResourceResult BaseResourcesDir::loadResource(std::string_view path) const {
  const std::string full = skarvoDir_ + "/" + std::string(path);
  std::error_code ec;
  // The error_code overload returns false instead of throwing when the lookup itself fails, so
  // such a path is also reported as not found.
  if (!std::filesystem::exists(full, ec))
    return ResourceResult::failure("Resource not found: " + cutil::normalizeSlashes(full));
  try {
    return ResourceResult::success(cutil::loadFile(full));
  } catch (const cutil::FileError& e) {
    // Exists but is no readable UTF-8 file (a directory, no permission, bad bytes).
    return ResourceResult::failure(std::string("Cannot read resource: ") + e.what());
  }
}

const std::shared_ptr<const BaseResourcesPackaged>& BaseResourcesPackaged::instance() {
  static const std::shared_ptr<const BaseResourcesPackaged> single =
      std::make_shared<const BaseResourcesPackaged>();
  return single;
}

ResourceResult BaseResourcesPackaged::loadResource(std::string_view path) const {
  const std::string resourcePath = "skarvoapp/" + std::string(path);
  // Names must match `path` exactly; the "skarvoapp/" prefix appears only in the error line.
  for (const PackagedFile& f : packagedFiles()) {
    if (f.name != path) continue;
    if (!cutil::isValidUtf8(f.data)) packagedFailure(resourcePath, "not valid UTF-8");
    return ResourceResult::success(std::string(f.data));
  }
  packagedFailure(resourcePath, "no such packaged resource");
}

std::vector<std::string> BaseResourcesPackaged::getModuleNames() const {
  return parseModuleNames(loadResource("json/moduleNames.txt").text());
}

std::vector<std::string> BaseResourcesPackaged::parseModuleNames(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string& line : cutil::splitLines(text)) {
    std::string name = cutil::controlTrim(line);
    // Tested after trimming, so a line of blanks is dropped too: "A", "  ", " A " gives "A", "A".
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace orvalin::core
