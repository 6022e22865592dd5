#pragma once
// Loading Orvalin sources (trimmed, keeping what the trimming removed from
// the start) and naming a source relative to the mission base directory.
#include <optional>
#include <string>

namespace orvalin::cutil {

/// A source file's content, control-trimmed, with what the trimming removed
/// from the file's start: positions in the file as it lies on disk count
/// those characters too.
struct TrimmedSource {
  std::string text;
  std::string lead;
  bool operator==(const TrimmedSource&) const = default;
};

/// The content of `path`, trimmed; none (with a debug line) when nothing is
/// at the path (the name or a directory on its way does not exist, a link
/// leads nowhere). Any other failure throws FileError: one that opens no file
/// (a directory, access denied) as CannotOpen, its message "<path>: cannot
/// read the file: <cause>" and its reason that message without "<path>: ";
/// invalid UTF-8 and the other kinds as loadFile throws them.
std::optional<TrimmedSource> loadTrimmedSource(const std::string& path);

/// A loaded source file: its text, the name diagnostics show and what the
/// trimming removed from the file's start (TrimmedSource::lead).
struct SourceFile {
  std::string text;
  std::string filename;
  std::string lead;
  bool operator==(const SourceFile&) const = default;
};

/// loadTrimmedSource(path), named by the path in normal form (normalizeSlashes).
std::optional<SourceFile> loadOrvalin(const std::string& path);

/// The name a source gets relative to the mission base directory: when
/// `missionDir` is given and `filename` begins with it and "/", the rest of
/// the name (logged at debug level); otherwise `filename` unchanged.
std::string adjustOrvalinSourceFilename(const std::string& filename,
                                        const std::optional<std::string>& missionDir);

}  // namespace orvalin::cutil
