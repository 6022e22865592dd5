#pragma once
// The command-line option parser: option sets with flags, valued options,
// trailing arguments, nested subcommands, at-least-one rules, help and version.
//
// A small parser of our own rather than CLI11: the program needs exact error
// texts, the subcommand recognised wherever it stands, hidden options, rules
// checked only for the named subcommand and help winning over every other
// error, none of which CLI11 2.1 gives without fighting it.
//
// Values are written into members of the derived option sets (bound by
// reference at registration), so an option set must not be copied or moved
// once it has registered anything.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::cutil {

class OptionSet;

/// Thrown where the program must end at once with a status (help, version,
/// command-line errors, `cliError`). `main` catches it and returns `status`,
/// so destructors run and buffered output reaches its stream.
struct ExitRequest {
  int status;
};

/// What ended parsing, as handed to `OptConf::onError`.
struct CmdLineEvent {
  enum class Kind {
    HelpRequest,      ///< --help/-h; `helpFor` names the option set it stood in
    VersionRequest,   ///< --version/-v in the root
    RequiredMissing,  ///< `optionName` is the missing option, without dashes
    UnknownOption,
    ExcessArguments,
    BadArguments,
    RuleFailed,
  };
  Kind kind = Kind::HelpRequest;
  std::string message;     ///< the parser's message for the error kinds
  std::string optionName;  ///< for RequiredMissing
  const OptionSet* helpFor = nullptr;
};

/// Registration settings of one option.
struct OptSpec {
  bool required = false;
  bool hidden = false;
  /// Give the option the first letter of its name as short name (unless an
  /// earlier option already has that letter).
  bool shortName = false;
};

/// One option set: a root or a subcommand.
class OptionSet {
 public:
  explicit OptionSet(std::string name);
  virtual ~OptionSet() = default;
  OptionSet(const OptionSet&) = delete;
  OptionSet& operator=(const OptionSet&) = delete;

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  void setHelpWidth(std::size_t width) { helpWidth_ = width; }

  void addFlag(bool& target, std::string name, std::string help, OptSpec spec = {});
  /// A valued option without a default: `target` stays empty when absent.
  void addValued(std::optional<std::string>& target, std::string name, std::string argName, std::string help,
                 OptSpec spec = {});
  /// A valued option with a default, which `target` holds when it is absent.
  void addValued(std::string& target, std::string name, std::string argName, std::string help,
                 std::string defaultValue, OptSpec spec = {});
  void addTrailing(std::string& target, std::string name, std::string help, bool required);
  void addTrailingList(std::vector<std::string>& target, std::string name, std::string help, bool required);
  /// A rule: at least one of the named options (names without dashes).
  void addAtLeastOne(std::vector<std::string> names);
  /// Registers `sub` as a subcommand; `sub` must outlive this option set.
  void addSubcommand(OptionSet& sub, std::string description);

  /// The subcommand named on the command line, or nullptr (root only).
  const OptionSet* selectedSubcommand() const { return selected_; }
  const std::vector<const OptionSet*>& subcommands() const { return subs_; }

  /// The option list (and trailing arguments) laid out within the help width,
  /// without white space at line ends and without a final line break.
  std::string optionListHelp() const;

 protected:
  /// Adds the built-in --help (and --version when `withVersion`).
  void addBuiltins(bool withVersion);

 private:
  friend class OptConf;
  enum class OptKind { Flag, Valued, ValuedDefault, Help, Version };
  struct Opt {
    OptKind kind = OptKind::Flag;
    std::string name;
    char shortName = 0;
    std::string argName;
    std::string help;
    OptSpec spec;
    bool* flagTarget = nullptr;
    std::optional<std::string>* optTarget = nullptr;
    std::string* strTarget = nullptr;
    std::string defaultValue;
    // Parse state.
    bool given = false;
    std::vector<std::string> args;
  };
  struct Trailing {
    std::string name;
    std::string help;
    bool required = false;
    std::string* single = nullptr;
    std::vector<std::string>* list = nullptr;
  };

  static Opt makeOpt(OptKind kind, std::string name, char shortName, std::string argName, std::string help,
                     OptSpec spec);
  Opt& add(Opt opt);
  Opt* findLong(std::string_view name);
  Opt* findShort(char c);
  const Opt* findLong(std::string_view name) const;
  const OptionSet* findSub(std::string_view name) const;
  void resetParseState();

  std::string name_;
  std::string description_;
  std::size_t helpWidth_ = 80;
  std::vector<Opt> opts_;
  std::vector<Trailing> trailing_;
  std::vector<std::vector<std::string>> rules_;
  std::vector<const OptionSet*> subs_;
  const OptionSet* selected_ = nullptr;
  std::vector<std::string> positional_;
};

/// The subcommand section of help texts, replaceable by subclassing.
class HelpFormatter {
 public:
  virtual ~HelpFormatter() = default;
  /// Called only for an option set with at least one subcommand.
  virtual std::string getShortSubcommandsHelp(const OptionSet& set) const;
};

/// Colours the subcommand names of the subcommand section.
class ColorHelpFormatter : public HelpFormatter {
 public:
  std::string getShortSubcommandsHelp(const OptionSet& set) const override;
};

/// Common base of the root option sets: version line, banner, footer, the
/// coloured help formatter and the error hook.
class OptConf : public OptionSet {
 public:
  OptConf(std::vector<std::string> arguments, std::string_view version, std::string program,
          std::string title, std::string usage);

  /// The full root help text, as `--help` prints it.
  std::string rootHelp() const;

  /// Parses and checks the arguments given at construction; every failure,
  /// help and version goes to `onError`.
  void verify();

  /// Handles what ended parsing; never returns (throws `ExitRequest`).
  [[noreturn]] virtual void onError(const CmdLineEvent& event);

 private:
  /// Runs the parse; returns the event that ended it, if any.
  std::optional<CmdLineEvent> parse();

  std::vector<std::string> arguments_;
  std::string versionLine_;
  std::string banner_;
  std::string footer_;
  ColorHelpFormatter formatter_;
};

/// Common base of every subcommand option set: its name, help width 120.
class SubCmd : public OptionSet {
 public:
  explicit SubCmd(std::string name);
};

}  // namespace orvalin::cutil
