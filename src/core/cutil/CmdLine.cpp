/*
 * Fills the caller's own variables from a command line and lays out the matching help text.
 * Registering an option or trailing argument stores a pointer to its target, and a subcommand's
 * set is held by pointer too, so all of them must outlive the last parse. Registration comes
 * first; parse then splits the arguments at the subcommand, groups each side by option, settles
 * help and version, and only after that checks and stores values. It returns the first problem as
 * an event; verify hands that to onError, which prints and throws ExitRequest.
 */
#include "core/cutil/CmdLine.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "core/cutil/Console.h"
#include "core/cutil/Text.h"
#include "core/source/SourceText.h"

namespace orvalin::cutil {

namespace {

// Serves the error messages only: nothing is quoted, so an argument that holds a blank looks like
// two.
std::string joinArgs(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    out += args[i];
  }
  return out;
}

// A lone "-" counts as a plain argument. "-5" counts as an option, so a negative value has to be
// written --name=-5.
bool isOptionToken(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

/// Words of `text` laid out in lines of at most `width` columns (a word longer
/// than that gets a line of its own).
std::vector<std::string> wrapWords(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string word, line;
  while (in >> word) {
    size_t lineLen = static_cast<size_t>(core::utf16Length(line));
    size_t wordLen = static_cast<size_t>(core::utf16Length(word));
    // The 1 is the blank before the word. With width 6, "abc de" fits exactly (3 + 1 + 2), and
    // "fgh" then starts a new line because 6 + 1 + 3 is 10.
    if (!line.empty() && lineLen + 1 + wordLen > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // Empty text still gives one empty line, so an option without help text keeps its row in the
  // list.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

OptionSet::OptionSet(std::string name) : name_(std::move(name)) {}

// Leaves the target pointers for the caller to set. parse writes through the one that belongs to
// the kind without testing it, so kind and target must agree.
OptionSet::Opt OptionSet::makeOpt(OptKind kind, std::string name, char shortName, std::string argName,
                                  std::string help, OptSpec spec) {
  Opt o;
  o.kind = kind;
  o.name = std::move(name);
  o.shortName = shortName;
  o.argName = std::move(argName);
  o.help = std::move(help);
  o.spec = spec;
  return o;
}

OptionSet::Opt& OptionSet::add(Opt opt) {
  if (opt.spec.shortName && !opt.name.empty()) {
    char letter = opt.name[0];
    // The first letter goes to whichever option asked for it first; a later one stays reachable by
    // its long name alone. On the root set "version" already holds v, so a "verbose" added there
    // gets no letter, while in a SubCmd it can get -v.
    if (!findShort(letter)) opt.shortName = letter;
  }
  opts_.push_back(std::move(opt));
  return opts_.back();
}

// These bypass add because their letters are fixed. The constructors below call this before a
// caller can add options, which reserves the letters.
void OptionSet::addBuiltins(bool withVersion) {
  Opt help = makeOpt(OptKind::Help, "help", 'h', "", "Show help message", {});
  opts_.push_back(help);
  if (withVersion) {
    Opt version = makeOpt(OptKind::Version, "version", 'v', "", "Show version of this program", {});
    opts_.push_back(version);
  }
}

void OptionSet::addFlag(bool& target, std::string name, std::string help, OptSpec spec) {
  Opt o = makeOpt(OptKind::Flag, std::move(name), 0, "", std::move(help), spec);
  o.flagTarget = &target;
  // Gives the variable a defined value even if parse is never run or stops early.
  target = false;
  add(std::move(o));
}

void OptionSet::addValued(std::optional<std::string>& target, std::string name, std::string argName,
                          std::string help, OptSpec spec) {
  Opt o = makeOpt(OptKind::Valued, std::move(name), 0, std::move(argName), std::move(help), spec);
  o.optTarget = &target;
  target.reset();
  add(std::move(o));
}

void OptionSet::addValued(std::string& target, std::string name, std::string argName, std::string help,
                          std::string defaultValue, OptSpec spec) {
  Opt o = makeOpt(OptKind::ValuedDefault, std::move(name), 0, std::move(argName), std::move(help), spec);
  o.strTarget = &target;
  // The default is kept in the option as well, so that a later parse without the option restores
  // it.
  o.defaultValue = std::move(defaultValue);
  target = o.defaultValue;
  add(std::move(o));
}

// Registration order decides which argument lands where. The target is not reset here or in parse,
// so an absent optional argument leaves it holding what it held before.
void OptionSet::addTrailing(std::string& target, std::string name, std::string help, bool required) {
  Trailing t;
  t.name = std::move(name);
  t.help = std::move(help);
  t.required = required;
  t.single = &target;
  trailing_.push_back(std::move(t));
}

// Takes every argument still left, so it belongs last: a trailing argument registered after it
// would find none.
void OptionSet::addTrailingList(std::vector<std::string>& target, std::string name, std::string help,
                                bool required) {
  Trailing t;
  t.name = std::move(name);
  t.help = std::move(help);
  t.required = required;
  t.list = &target;
  trailing_.push_back(std::move(t));
}

// Takes long names without dashes. parse tests these rules for the chosen subcommand's set.
void OptionSet::addAtLeastOne(std::vector<std::string> names) { rules_.push_back(std::move(names)); }

void OptionSet::addSubcommand(OptionSet& sub, std::string description) {
  sub.description_ = std::move(description);
  subs_.push_back(&sub);
}

OptionSet::Opt* OptionSet::findLong(std::string_view name) {
  for (auto& o : opts_)
    if (o.name == name) return &o;
  return nullptr;
}

const OptionSet::Opt* OptionSet::findLong(std::string_view name) const {
  for (auto& o : opts_)
    if (o.name == name) return &o;
  return nullptr;
}

OptionSet::Opt* OptionSet::findShort(char c) {
  // The built-in letters are taken even before the built-ins are registered.
  if (c == 'h') return findLong("help");
  for (auto& o : opts_)
    if (o.shortName == c) return &o;
  return nullptr;
}

const OptionSet* OptionSet::findSub(std::string_view name) const {
  for (auto* s : subs_)
    if (s->name() == name) return s;
  return nullptr;
}

// Clears the record of what was given, not the bound variables; those are rewritten when parse
// converts the values.
void OptionSet::resetParseState() {
  for (auto& o : opts_) {
    o.given = false;
    o.args.clear();
  }
  positional_.clear();
}

std::string OptionSet::optionListHelp() const {
  // Options as registered, the built-in help and version last.
  std::vector<const Opt*> listed;
  for (auto& o : opts_)
    if (!o.spec.hidden && o.kind != OptKind::Help && o.kind != OptKind::Version) listed.push_back(&o);
  for (auto& o : opts_)
    if (o.kind == OptKind::Help || o.kind == OptKind::Version) listed.push_back(&o);

  std::vector<std::pair<std::string, std::string>> rows;
  for (auto* o : listed) {
    std::string left = "  ";
    // The four blanks match the width of "-x, ", so long names line up with or without a letter.
    left += o->shortName ? std::string("-") + o->shortName + ", " : std::string("    ");
    left += "--" + o->name;
    if (o->kind == OptKind::Valued || o->kind == OptKind::ValuedDefault) left += " <" + o->argName + ">";
    rows.emplace_back(left, o->help);
  }
  std::vector<std::pair<std::string, std::string>> trailingRows;
  for (auto& t : trailing_)
    trailingRows.emplace_back("  " + t.name + (t.required ? " (required)" : ""), t.help);

  size_t column = 0;
  for (auto& r : rows) column = std::max(column, r.first.size());
  for (auto& r : trailingRows) column = std::max(column, r.first.size());
  column += 3;
  // The comparison comes before the subtraction because the sizes are unsigned and would wrap.
  // With a help width of 120 and column 33 the text gets 87; with a width of 50 it gets the
  // minimum of 20, and lines may then run past the width.
  size_t textWidth = helpWidth_ > column + 20 ? helpWidth_ - column : 20;

  std::string out;
  auto emit = [&](const std::pair<std::string, std::string>& row) {
    auto lines = wrapWords(row.second, textWidth);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = i == 0 ? row.first : std::string();
      // Cannot wrap: column is the widest left part plus 3. Lines after the first have no left
      // part and are padded all the way to the text.
      line.append(column - line.size(), ' ');
      line += lines[i];
      if (!out.empty()) out += '\n';
      out += trimEnd(line);
    }
  };
  for (auto& r : rows) emit(r);
  if (!trailingRows.empty()) {
    out += "\n\n trailing arguments:";
    for (auto& r : trailingRows) emit(r);
  }
  return out;
}

std::string HelpFormatter::getShortSubcommandsHelp(const OptionSet& set) const {
  std::string out = "\n\nSubcommands:\n";
  size_t width = 0;
  for (auto* s : set.subcommands()) width = std::max(width, s->name().size());
  bool first = true;
  for (auto* s : set.subcommands()) {
    if (!first) out += '\n';
    first = false;
    out += "  " + s->name() + std::string(width - s->name().size(), ' ') + "   " + s->description();
  }
  return out;
}

std::string ColorHelpFormatter::getShortSubcommandsHelp(const OptionSet& set) const {
  std::vector<std::pair<std::string, size_t>> names;
  size_t width = 0;
  for (auto* s : set.subcommands()) {
    // Measured before colouring, since colour codes take up no columns; the padding below uses
    // this length, not that of the coloured string.
    size_t len = static_cast<size_t>(core::utf16Length(s->name()));
    names.emplace_back(green(s->name()), len);
    width = std::max(width, len);
  }
  std::string out = "\n\nSubcommands:\n";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += '\n';
    out += "  " + names[i].first + std::string(width - names[i].second, ' ') + "   " +
           set.subcommands()[i]->description();
  }
  return out;
}

OptConf::OptConf(std::vector<std::string> arguments, std::string_view version, std::string program,
                 std::string title, std::string usage)
    : OptionSet(program), arguments_(std::move(arguments)) {
  versionLine_ = green("Orvalin System") + " " + std::string(version);
  banner_ = "\n" + colored(program, Color::LightGreen) + " - " + title + "\n\nUSAGE:\n  " + program + " " +
            usage + "\n";
  footer_ = "\nFor more details and all other tricks, consult the documentation.\n";
  addBuiltins(true);
}

SubCmd::SubCmd(std::string name) : OptionSet(std::move(name)) {
  setHelpWidth(120);
  addBuiltins(false);
}

std::string OptConf::rootHelp() const {
  std::string body = optionListHelp();
  if (!subcommands().empty()) body += formatter_.getShortSubcommandsHelp(*this);
  return versionLine_ + "\n" + banner_ + "\n" + trimEnds(body) + "\n" + footer_ + "\n";
}

namespace {

using Event = CmdLineEvent;

Event makeEvent(Event::Kind kind, std::string message) {
  Event e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

}  // namespace

// Returns none on success, else the first event met. After an event some targets may already be
// written: trailing arguments are stored before the later checks, and the root's values before the
// subcommand's are looked at.
std::optional<CmdLineEvent> OptConf::parse() {
  // The subcommand is the first argument naming one, wherever it stands.
  size_t subAt = arguments_.size();
  const OptionSet* sub = nullptr;
  for (size_t i = 0; i < arguments_.size(); ++i) {
    // Whole arguments are compared, without regard to a preceding option. With a subcommand
    // "pack", "--out pack" selects it and leaves --out without a value; "--out=pack" does not.
    if (auto* s = findSub(arguments_[i])) {
      subAt = i;
      sub = s;
      break;
    }
  }
  selected_ = sub;
  // The cast is sound because addSubcommand only accepts sets that can be modified.
  OptionSet* subSet = const_cast<OptionSet*>(sub);

  // Holds every plain argument up to the next option, however many the option takes; the count is
  // judged in phase 3. opt points into the set's options, so none may be added during a parse.
  struct Group {
    Opt* opt;
    std::vector<std::string> args;
    bool inlineValue = false;  // written as --name=value
  };
  struct Scan {
    OptionSet* set;
    std::vector<Group> groups;
    std::vector<std::string> pool;  // arguments for the trailing arguments
  };

  // Phase 1: split each set's arguments into option groups.
  auto scan = [](OptionSet& set, const std::vector<std::string>& args, Scan& out) -> std::optional<Event> {
    set.resetParseState();
    out.set = &set;
    bool optionsEnded = false;
    for (const auto& arg : args) {
      // Only the first "--" is a separator; a second one is an ordinary trailing argument.
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (optionsEnded || !isOptionToken(arg)) {
        if (optionsEnded || out.groups.empty()) out.pool.push_back(arg);
        else out.groups.back().args.push_back(arg);
        continue;
      }
      if (arg.rfind("--", 0) == 0) {
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so --set=a=b gives the value "a=b", and --set= gives an empty
        // value that still counts as one.
        if (auto eq = name.find('='); eq != std::string::npos) {
          inlineValue = name.substr(eq + 1);
          name.resize(eq);
        }
        Opt* o = set.findLong(name);
        if (!o) return makeEvent(Event::Kind::UnknownOption, "Unknown option '" + toValidUtf8(name) + "'");
        out.groups.push_back({o, {}, inlineValue.has_value()});
        if (inlineValue) out.groups.back().args.push_back(*inlineValue);
      } else {
        // Each letter is an option of its own, and only the last can receive the arguments that
        // follow. "-ofile" therefore means five options, not -o with the value "file".
        for (size_t k = 1; k < arg.size(); ++k) {
          Opt* o = set.findShort(arg[k]);
          if (!o) {
            // Report the whole character, not one byte of it.
            size_t len = core::utf8SeqLen(static_cast<unsigned char>(arg[k]));
            return makeEvent(Event::Kind::UnknownOption,
                             "Unknown option '" + toValidUtf8(arg.substr(k, len)) + "'");
          }
          out.groups.push_back({o, {}, false});
        }
      }
    }
    return std::nullopt;
  };

  Scan rootScan, subScan;
  std::vector<std::string> rootArgs(arguments_.begin(), arguments_.begin() + static_cast<long>(subAt));
  if (auto e = scan(*this, rootArgs, rootScan)) return e;
  if (subSet) {
    std::vector<std::string> subArgs(arguments_.begin() + static_cast<long>(subAt) + 1, arguments_.end());
    if (auto e = scan(*subSet, subArgs, subScan)) return e;
  }

  // Phase 2: help and version win over everything that follows.
  auto has = [](const Scan& s, OptKind kind) {
    return std::any_of(s.groups.begin(), s.groups.end(), [&](const Group& g) { return g.opt->kind == kind; });
  };
  // No target has been written yet, and missing required options have not been checked, so help
  // works on an incomplete command line. An unknown option has already ended the parse, though.
  if (has(rootScan, OptKind::Help)) {
    Event e = makeEvent(Event::Kind::HelpRequest, "");
    e.helpFor = this;
    return e;
  }
  if (subSet && has(subScan, OptKind::Help)) {
    Event e = makeEvent(Event::Kind::HelpRequest, "");
    e.helpFor = subSet;
    return e;
  }
  if (has(rootScan, OptKind::Version)) return makeEvent(Event::Kind::VersionRequest, "");

  // Phase 3: option arguments, trailing arguments, required options.
  auto convert = [](Scan& s) -> std::optional<Event> {
    for (size_t gi = 0; gi < s.groups.size(); ++gi) {
      Group& g = s.groups[gi];
      bool last = gi + 1 == s.groups.size();
      size_t arity = (g.opt->kind == OptKind::Valued || g.opt->kind == OptKind::ValuedDefault) ? 1 : 0;
      // An inline value stays with its option even when that is a flag. --quiet=x then fails the
      // count below (1 against 0) instead of turning x into a trailing argument.
      size_t own = g.inlineValue ? 1 : arity;
      // Only the last option can give arguments away. With a flag, "--quiet a.txt" passes a.txt
      // on, while "--quiet a.txt --out b" is an error because a.txt sits between two options.
      if (last && g.args.size() > own) {
        // Arguments after the last option's own go to the trailing arguments.
        s.pool.insert(s.pool.end(), g.args.begin() + static_cast<long>(own), g.args.end());
        g.args.resize(own);
      }
      if (g.args.size() != arity) {
        std::string reason = arity == 0 ? "too many arguments for flag option"
                                        : "you should provide exactly one argument for this option";
        return makeEvent(Event::Kind::BadArguments, "Bad arguments for option '" + g.opt->name + "': '" +
                                                        toValidUtf8(joinArgs(g.args)) + "' - " + reason);
      }
      g.opt->given = true;
      // A repeated option overwrites its earlier argument, so "--out a --out b" yields b, but each
      // occurrence must have the right count.
      g.opt->args = g.args;
    }
    // Trailing arguments, in registration order.
    size_t next = 0;
    for (auto& t : s.set->trailing_) {
      if (next >= s.pool.size()) break;
      if (t.single) {
        *t.single = s.pool[next++];
      } else {
        t.list->assign(s.pool.begin() + static_cast<long>(next), s.pool.end());
        next = s.pool.size();
      }
    }
    if (next < s.pool.size()) {
      std::vector<std::string> rest(s.pool.begin() + static_cast<long>(next), s.pool.end());
      return makeEvent(Event::Kind::ExcessArguments,
                       "Excess arguments provided: '" + toValidUtf8(joinArgs(rest)) + "'");
    }
    for (auto& o : s.set->opts_) {
      if (o.spec.required && !o.given) {
        Event e = makeEvent(Event::Kind::RequiredMissing, "Required option '" + o.name + "' not found");
        e.optionName = o.name;
        return e;
      }
    }
    // Walks the arguments again by count alone, sharing them out as above, to learn which trailing
    // arguments got one. With two single ones and a pool of one, the second is absent.
    size_t filled = 0;
    for (auto& t : s.set->trailing_) {
      bool present = filled < s.pool.size();
      if (t.single && present) ++filled;
      else if (t.list && present) filled = s.pool.size();
      if (t.required && !present) {
        Event e = makeEvent(Event::Kind::RequiredMissing, "Required option '" + t.name + "' not found");
        e.optionName = t.name;
        return e;
      }
    }
    // Values.
    for (auto& o : s.set->opts_) {
      // Reached only when this set has passed its checks, so a failure above leaves its option
      // targets as they were. Options not given are put back to false, none or their default.
      switch (o.kind) {
        case OptKind::Flag:
          *o.flagTarget = o.given;
          break;
        case OptKind::Valued:
          if (o.given) *o.optTarget = o.args[0];
          else o.optTarget->reset();
          break;
        case OptKind::ValuedDefault:
          *o.strTarget = o.given ? o.args[0] : o.defaultValue;
          break;
        case OptKind::Help:
        case OptKind::Version:
          break;
      }
    }
    return std::nullopt;
  };
  // The root goes first, so its errors are reported ahead of the subcommand's.
  if (auto e = convert(rootScan)) return e;
  if (subSet) {
    if (auto e = convert(subScan)) return e;
    // Phase 4: the named subcommand's rules.
    for (auto& rule : subSet->rules_) {
      bool any = std::any_of(rule.begin(), rule.end(), [&](const std::string& name) {
        // A name that no option bears counts as not given.
        const Opt* o = subSet->findLong(name);
        return o && o->given;
      });
      if (!any) {
        std::string names;
        for (size_t i = 0; i < rule.size(); ++i) names += (i ? ", " : "") + rule[i];
        return makeEvent(Event::Kind::RuleFailed,
                         "There should be at least one of the following options: " + names);
      }
    }
  }
  return std::nullopt;
}

// Returns only when the parse succeeded, as the onError below throws for every kind of event.
void OptConf::verify() {
  if (auto event = parse()) onError(*event);
}

// Help and version go to standard output and end with status 0; every other event goes through
// cliError and ends with 1. The exit is thrown, not made here, so the caller has to catch
// ExitRequest.
void OptConf::onError(const CmdLineEvent& event) {
  switch (event.kind) {
    case CmdLineEvent::Kind::HelpRequest:
      if (event.helpFor == nullptr || event.helpFor == this) std::cout << rootHelp();
      else std::cout << event.helpFor->optionListHelp() << '\n';
      std::cout.flush();
      throw ExitRequest{0};
    case CmdLineEvent::Kind::VersionRequest:
      std::cout << versionLine_ << '\n' << std::flush;
      throw ExitRequest{0};
    case CmdLineEvent::Kind::RequiredMissing:
      // Worded from optionName alone; the message parse put in this event is not shown.
      cliError("Missing required option: " + event.optionName + ".  Try --help");
      throw ExitRequest{1};
    default:
      cliError(event.message);
      throw ExitRequest{1};
  }
}

}  // namespace orvalin::cutil
