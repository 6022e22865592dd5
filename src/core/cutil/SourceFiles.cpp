/*
 * Loads a source through loadFile, trims it while keeping the removed start, and gives it a
 * display name; a missing file becomes nullopt, other failures stay FileError. loadOrvalin builds
 * on loadTrimmedSource.
 */
#include "core/cutil/SourceFiles.h"

#include <cerrno>

#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"

namespace orvalin::cutil {

std::optional<TrimmedSource> loadTrimmedSource(const std::string& path) {
  std::string text;
  try {
    text = loadFile(path);
  } catch (const FileError& e) {
    if (e.kind() != FileError::Kind::CannotOpen) throw;
    // Only these two mean that nothing is there. A name holding a NUL arrives with error number 0
    // and so throws.
    if (e.errorNumber() != ENOENT && e.errorNumber() != ENOTDIR) {
      // Something is there: saying it is not would send the user looking for it.
      const std::string reason = "cannot read the file: " + e.reason();
      throw FileError(FileError::Kind::CannotOpen, toValidUtf8(path) + ": " + reason, reason,
                      e.errorNumber());
    }
    OV_DEBUG("could not find file: {}", path);
    return std::nullopt;
  }
  std::string lead = controlTrimInPlaceGivingLead(text);
  return TrimmedSource{std::move(text), std::move(lead)};
}

std::optional<SourceFile> loadOrvalin(const std::string& path) {
  auto loaded = loadTrimmedSource(path);
  if (!loaded) return std::nullopt;
  return SourceFile{std::move(loaded->text), normalizeSlashes(path), std::move(loaded->lead)};
}

std::string adjustOrvalinSourceFilename(const std::string& filename,
                                        const std::optional<std::string>& missionDir) {
  if (missionDir) {
    // The slash makes the match end at a directory boundary: `/m` is not taken as the start of
    // `/mission/a`, while `/m/a` becomes `a`.
    std::string prefix = *missionDir + "/";
    if (filename.compare(0, prefix.size(), prefix) == 0) {
      OV_DEBUG("filename adjustment: --mission-dir=`{}` filename=`{}`", *missionDir, filename);
      return filename.substr(prefix.size());
    }
  }
  return filename;
}

}  // namespace orvalin::cutil
