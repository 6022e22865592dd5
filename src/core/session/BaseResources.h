#pragma once
// Where the vehicle-application definitions come from: a working copy of the
// application's source tree on disk, or the snapshot packaged inside the
// executable. The knowledge base reads everything through one of these.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::core {

/// The answer of `loadResource`: the resource's text, or a failure text.
class ResourceResult {
 public:
  static ResourceResult success(std::string text) { return ResourceResult(true, std::move(text)); }
  static ResourceResult failure(std::string message) { return ResourceResult(false, std::move(message)); }

  bool ok() const { return ok_; }
  /// The resource's text; only meaningful when ok().
  const std::string& text() const { return value_; }
  /// The failure text; only meaningful when !ok().
  const std::string& failure() const { return value_; }

  bool operator==(const ResourceResult&) const = default;

 private:
  ResourceResult(bool ok, std::string value) : ok_(ok), value_(std::move(value)) {}
  bool ok_;
  std::string value_;
};

/// A provider of vehicle-application resources. Providers are immutable, so
/// every operation may be called from any thread.
class BaseResources {
 public:
  /// Consumers choose between scanning sources and reading packaged JSON by this.
  enum class Kind { Dir, Packaged };

  virtual ~BaseResources() = default;

  /// The printed form shown in logs, e.g. "BaseResourcesDir(/src/app)".
  virtual std::string toString() const = 0;
  /// Loads `path` (relative to the provider's root, e.g. "json/Units.json") as UTF-8 text.
  virtual ResourceResult loadResource(std::string_view path) const = 0;
  /// The vehicle-application directory: the directory given to a
  /// BaseResourcesDir, "skarvoapp" for the packaged snapshot.
  virtual std::string skarvoDir() const = 0;
  virtual Kind kind() const = 0;

  bool isDir() const { return kind() == Kind::Dir; }
};

/// A provider over a directory on disk. The directory is kept exactly as
/// given (possibly relative, not checked): a wrong directory shows only when
/// resources are loaded.
class BaseResourcesDir final : public BaseResources {
 public:
  explicit BaseResourcesDir(std::string skarvoDir);

  std::string toString() const override;
  /// A missing entry gives the failure "Resource not found: <normalized path>".
  /// An entry that exists but cannot be read as UTF-8 text also gives a
  /// failure text, naming the path and the reason.
  ResourceResult loadResource(std::string_view path) const override;
  std::string skarvoDir() const override { return skarvoDir_; }
  Kind kind() const override { return Kind::Dir; }

 private:
  std::string skarvoDir_;
};

/// The provider over the snapshot compiled into the executable (skarvoapp/json).
/// A resource that cannot be read is a broken build, not a user error: it is
/// logged as an ERROR line and the process ends with status 1.
class BaseResourcesPackaged final : public BaseResources {
 public:
  /// The single packaged provider of the process.
  static const std::shared_ptr<const BaseResourcesPackaged>& instance();

  std::string toString() const override { return "BaseResourcesPackaged"; }
  ResourceResult loadResource(std::string_view path) const override;
  std::string skarvoDir() const override { return "skarvoapp"; }
  Kind kind() const override { return Kind::Packaged; }

  /// The module names of "json/moduleNames.txt" in file order: blanks around
  /// names trimmed, empty lines dropped, duplicates kept.
  std::vector<std::string> getModuleNames() const;
  /// The names of a module list text, as getModuleNames reads them.
  static std::vector<std::string> parseModuleNames(std::string_view text);

  BaseResourcesPackaged() = default;  // use instance(); public only for make_shared
};

}  // namespace orvalin::core
