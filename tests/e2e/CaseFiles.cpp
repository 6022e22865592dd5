/*
 * Finds end-to-end test cases in a directory tree and runs them, producing one text per case that
 * describes what the program printed and what it did to its files. A directory holding a cmd file
 * is an area; findCases reads that file through parseCommand and groups the neighbouring files
 * into cases by name. runCase parses cmd again, builds a work directory from shared entries and
 * the case's input, applies modes, ownership and environment, then performs the runs in order on
 * that same directory. Failures travel through the error string, which callers pass in empty.
 * runCase does not consult unprivilegedRunsImpossible, so a caller has to ask before running an
 * unprivileged case.
 */
#include "CaseFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Harness.h"

namespace orvalin::e2e::cases {

namespace fs = std::filesystem;

namespace {

// Returns false only when the file cannot be opened, and then leaves out as it was. An empty file
// counts as read and gives an empty string, which lets callers treat optional files as absent on
// false.
bool readBytes(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

const std::string kXmllint = "/usr/bin/xmllint";
const std::string kSetpriv = "/usr/bin/setpriv";
// Serves as both user id and group id. The lchown calls and the setpriv arguments in runCase must
// use the same number, or the process would not own the files it works on.
constexpr unsigned kUnprivilegedId = 65534;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty search text would match at every position and the loop would not end. masked relies
  // on this when a path cannot be made canonical and comes back empty.
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

/// Regular files below `dir`, by path relative to it, with their bytes.
std::map<std::string, std::string> filesBelow(const fs::path& dir) {
  // Only file contents are recorded, so a changed mode, an empty directory or a symbolic link
  // leaves no trace in the map. A walk error ends the loop and returns what was gathered so far.
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_regular_file follows links, so links need the second test to be kept out.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::string bytes;
    if (readBytes(it->path(), bytes)) out[fs::relative(it->path(), dir).generic_string()] = bytes;
  }
  return out;
}

// Accepts a single path component. This keeps names from cmd directly inside the directory they
// are joined to, with no way up or down the tree.
bool isPlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Turns each character that is not a letter or digit into an underscore: area "run/basic" and name
// "two-files" give "run_basic__two_files". Different inputs can give the same result, which
// findCases resolves.
std::string testNameOf(const std::string& area, const std::string& name) {
  std::string out = area + "__" + name;
  for (char& ch : out)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return out;
}

}  // namespace

// Splits at blanks, with single quotes protecting blanks inside them. A quoted part joins the text
// around it, so x 'a b'c gives the two words "x" and "a bc", and '' gives an empty word. There is
// no escape character. An unclosed quote sets error and returns the words completed before it;
// error is not cleared on success.
std::vector<std::string> splitWords(std::string_view text, std::string& error) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    std::string word;
    while (i < text.size() && !isBlank(text[i])) {
      if (text[i] != '\'') {
        word += text[i++];
        continue;
      }
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) {
        error = "unclosed quote in: " + std::string(text);
        return words;
      }
      word.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Reads "key: value" lines and stops at the first bad one, returning what was parsed up to there.
// The error string must be empty on entry, because the check at the end of each line cannot tell
// an old message from a new one.
AreaCommand parseCommand(std::string_view text, std::string& error) {
  AreaCommand cmd;
  bool sawArgs = false;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = trimmed(line);
    if (t.empty() || t[0] == '#') continue;
    // Only the first colon separates, so a value may itself contain colons.
    const size_t colon = t.find(':');
    if (colon == std::string::npos) {
      error = "not a \"key: value\" line: " + t;
      return cmd;
    }
    const std::string key = trimmed(std::string_view(t).substr(0, colon));
    const std::string value = trimmed(std::string_view(t).substr(colon + 1));
    if (key == "args") {
      // Each args line adds one run, in file order. An empty value still adds a run, with no words
      // of its own.
      cmd.runs.push_back(splitWords(value, error));
      sawArgs = true;
    } else if (key == "input") {
      cmd.inputName = value;
      if (!isPlainName(value)) error = "input must be a plain file name: " + value;
    } else if (key == "shared") {
      for (std::string& name : splitWords(value, error)) {
        // The cmd file is refused here because it describes the area and is not material for the
        // work directory.
        if (!isPlainName(name) || name == "cmd") {
          error = "shared names an entry of the area directory, not: " + name;
          break;
        }
        cmd.shared.push_back(std::move(name));
      }
    } else if (key == "program") {
      cmd.program = value;
      if (!isPlainName(value)) error = "program names a test tool of the build, not: " + value;
    } else if (key == "user") {
      if (value != "unprivileged") error = "user is \"unprivileged\", not: " + value;
      cmd.unprivileged = true;
    } else if (key == "cwd") {
      if (value != "work" && value != "source") error = "cwd is \"work\" or \"source\", not: " + value;
      cmd.inSourceDir = value == "source";
    } else {
      error = "unknown key: " + key;
    }
    if (!error.empty()) return cmd;
  }
  if (!sawArgs) error = "no \"args:\" line";
  return cmd;
}

// Collects the cases without running them. Areas are sorted and the cases within one come out of a
// map by name, so the result does not depend on the order in which the file system lists entries.
std::vector<Case> findCases(const std::string& root) {
  std::vector<fs::path> areas;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == "cmd" && it->is_regular_file(ec)) areas.push_back(it->path().parent_path());
  std::sort(areas.begin(), areas.end());

  std::vector<Case> out;
  for (const fs::path& areaDir : areas) {
    const std::string area = fs::relative(areaDir, root).generic_string();
    // A cmd that does not read shares nothing; runCase reports it for every case.
    std::string cmdText, cmdError;
    readBytes(areaDir / "cmd", cmdText);
    const AreaCommand cmd = parseCommand(cmdText, cmdError);
    const std::set<std::string> shared(cmd.shared.begin(), cmd.shared.end());
    std::map<std::string, Case> byName;
    // Finds or creates the case, so its input, args and expected files may turn up in any order.
    // The expected path is filled in whether or not that file exists.
    auto caseNamed = [&](const std::string& name) -> Case& {
      Case& c = byName[name];
      c.area = area;
      c.unprivileged = cmd.unprivileged;
      c.name = name;
      c.areaDir = areaDir.string();
      c.expected = (areaDir / (name + ".expected")).string();
      return c;
    };
    for (const auto& entry : fs::directory_iterator(areaDir, ec)) {
      const fs::path& p = entry.path();
      const std::string file = p.filename().string();
      // A shared file is a case too when it has an expected file of its own.
      if (shared.count(file) != 0 &&
          (entry.is_directory(ec) || !fs::exists(areaDir / (p.stem().string() + ".expected"), ec)))
        continue;
      if (entry.is_directory(ec)) {
        if (fs::exists(p / "cmd")) continue;  // an area of its own
        Case& c = caseNamed(file);
        // The conflict is only noted here; runCase reports it before doing any work, so one bad
        // case does not stop the others from being found.
        if (!c.input.empty()) c.problem = "two inputs: " + c.input + " and " + p.string();
        c.input = p.string();
        c.inputIsTree = true;
        continue;
      }
      if (file == "cmd" || file == "README.md") continue;
      const std::string ext = p.extension().string();
      const std::string stem = p.stem().string();
      if (ext == ".expected") {
        // An expected file alone is enough to make a case, which then has no input.
        caseNamed(stem);
      } else if (ext == ".args") {
        caseNamed(stem).argsFile = p.string();
      } else if (ext == ".mode" || ext == ".env") {
        caseNamed(stem);  // read by runCase
      } else {
        // Only the last extension is dropped: "a.b.ox" belongs to case "a.b" and goes with
        // "a.b.expected". Likewise "a.ox" and "a.txt" both claim to be the input of case "a".
        Case& c = caseNamed(ext.empty() ? file : stem);
        if (!c.input.empty()) c.problem = "two inputs: " + c.input + " and " + p.string();
        c.input = p.string();
      }
    }
    for (auto& [name, c] : byName) out.push_back(std::move(c));
  }
  // Test names must differ although the mapping to letters and digits is not
  // one to one.
  std::set<std::string> used;
  for (Case& c : out) {
    std::string n = testNameOf(c.area, c.name);
    // Names "a-b" and "a_b" in one area map to the same text, so the later one gets "_2". The loop
    // tests each candidate again because a suffixed name may be taken too.
    for (int k = 2; used.count(n) != 0; ++k) n = testNameOf(c.area, c.name) + "_" + std::to_string(k);
    used.insert(n);
    c.testName = n;
  }
  return out;
}

// Returns the text to compare with the expected file. Setup failures set error and return an empty
// string, while an xmllint rejection sets error and still returns the full text. A non-empty
// program takes the place of the one cmd names, in every run.
std::string runCase(const Case& c, std::string& error, const std::string& program) {
  if (!c.problem.empty()) {
    error = c.problem;
    return "";
  }
  std::string cmdText;
  if (!readBytes(fs::path(c.areaDir) / "cmd", cmdText)) {
    error = "cannot read " + c.areaDir + "/cmd";
    return "";
  }
  const AreaCommand cmd = parseCommand(cmdText, error);
  if (!error.empty()) {
    error = c.areaDir + "/cmd: " + error;
    return "";
  }
  std::vector<std::string> caseArgs;
  if (!c.argsFile.empty()) {
    std::string text;
    if (!readBytes(c.argsFile, text)) {
      error = "cannot read " + c.argsFile;
      return "";
    }
    caseArgs = splitWords(text, error);
    if (!error.empty()) {
      error = c.argsFile + ": " + error;
      return "";
    }
  }

  TempDir work;
  const fs::path workDir = work.path();
  std::string inputArg;
  try {
    for (const std::string& name : cmd.shared) {
      const fs::path from = fs::path(c.areaDir) / name;
      if (!fs::exists(from)) {
        error = "the shared entry " + name + " is not in " + c.areaDir;
        return "";
      }
      // Shared entries go in before the input. A file of an input tree with the same name as a
      // shared one makes the later copy throw, which is reported as a copy failure.
      fs::copy(from, workDir / name, fs::copy_options::recursive);
    }
    if (c.inputIsTree) {
      // Copies the contents of the tree into the work directory itself, not into a subdirectory,
      // which is why the input argument can be "." there.
      fs::copy(c.input, workDir, fs::copy_options::recursive);
      inputArg = cmd.inSourceDir ? workDir.string() : ".";
    } else if (!c.input.empty()) {
      const std::string name = cmd.inputName.empty() ? fs::path(c.input).filename().string() : cmd.inputName;
      // A shared file that is this case's input is there already.
      if (fs::path(c.input) != fs::path(c.areaDir) / name || !fs::exists(workDir / name))
        fs::copy_file(c.input, workDir / name);
      // A bare name works only when the run starts in the work directory. From the source
      // directory the program needs the path through workDir.
      inputArg = cmd.inSourceDir ? (workDir / name).string() : name;
    }
  } catch (const fs::filesystem_error& e) {
    error = std::string("cannot copy the input: ") + e.what();
    return "";
  }
  // <name>.mode: "<octal mode> <path>" lines, set on files of the work
  // directory before the run (a repository keeps no read-only bit).
  std::string modes;
  if (readBytes(fs::path(c.areaDir) / (c.name + ".mode"), modes)) {
    std::istringstream lines(modes);
    std::string line;
    while (std::getline(lines, line)) {
      const std::vector<std::string> words = splitWords(line, error);
      if (!error.empty()) {
        error = c.name + ".mode: " + error;
        return "";
      }
      if (words.empty()) continue;
      unsigned long bits = 0;
      // Stays 0 when the line does not have two words or the number does not parse, so the single
      // check below refuses those cases as well.
      size_t used = 0;
      std::error_code ec;
      if (words.size() == 2) {
        try {
          bits = std::stoul(words[0], &used, 8);
        } catch (const std::exception&) {
        }
      }
      // The order matters: words[1] is touched only once used is non-zero, which implies two
      // words. For "0444 a.ox" all 4 characters are used and the mode passes; for "48 a.ox" octal
      // parsing stops after 1 of 2 characters and the line is refused.
      if (used == 0 || used != words[0].size() || bits > 07777 ||
          !(fs::is_regular_file(workDir / words[1], ec) || fs::is_directory(workDir / words[1], ec))) {
        error = c.name + ".mode: not \"<octal mode> <file of the work directory>\": " + line;
        return "";
      }
      fs::permissions(workDir / words[1], static_cast<fs::perms>(bits), fs::perm_options::replace, ec);
      if (ec) {
        error = c.name + ".mode: cannot set " + words[0] + " on " + words[1] + ": " + ec.message();
        return "";
      }
    }
  }
  // Replaced after splitting, so a source path containing blanks remains part of one argument.
  for (std::string& word : caseArgs) replaceAll(word, "{src}", sourceDir());
  if (cmd.unprivileged) {
    // The user's own files, so that a mode says what that user may do; a
    // work directory of the temporary folder is closed to others.
    std::error_code ec;
    std::vector<fs::path> paths{workDir};
    for (auto it = fs::recursive_directory_iterator(workDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      paths.push_back(it->path());
    for (const fs::path& p : paths) {
      // lchown changes a symbolic link itself and not the file it points to, which may lie outside
      // the work directory.
      if (::lchown(p.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
        error = "cannot give " + p.string() + " to the unprivileged user: " + std::strerror(errno);
        return "";
      }
    }
  }

  auto masked = [&](std::string text) {
    std::error_code ec;
    // The canonical spelling goes first. If it were /private/tmp/x and workDir /tmp/x, replacing
    // the shorter one first would leave "/private<tmp>" in the text.
    for (const std::string& p : {fs::canonical(workDir, ec).string(), workDir.string()})
      replaceAll(text, p, "<tmp>");
    for (const std::string& p : {fs::canonical(sourceDir(), ec).string(), sourceDir()})
      replaceAll(text, p, "<src>");
    return maskLogTimes(text);
  };
  RunOptions options;
  options.cwd = cmd.inSourceDir ? sourceDir() : workDir.string();
  // <name>.env: "NAME=value" lines, set in the environment of every run.
  std::string vars;
  if (readBytes(fs::path(c.areaDir) / (c.name + ".env"), vars)) {
    std::istringstream lines(vars);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      // Splits at the first equals sign, so "A=b=c" sets A to "b=c". The value keeps its blanks,
      // and a later line for the same name wins.
      const size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = c.name + ".env: not \"NAME=value\": " + line;
        return "";
      }
      std::string value = line.substr(eq + 1);
      replaceAll(value, "{src}", sourceDir());
      options.env[line.substr(0, eq)] = value;
    }
  }

  std::string text;
  // Taken after the whole setup, so copied inputs and shared files appear in the text only if a
  // run changes or removes them.
  std::map<std::string, std::string> before = filesBelow(workDir);
  for (size_t n = 0; n < cmd.runs.size(); ++n) {
    std::vector<std::string> args;
    bool placedArgs = false;
    for (std::string word : cmd.runs[n]) {
      // Only a word that is exactly {args} is replaced, by all case arguments as separate words.
      // With case argument -v, "check {args} {input}" becomes "check -v a.ox", and "check {input}"
      // becomes "check a.ox -v".
      if (word == "{args}") {
        args.insert(args.end(), caseArgs.begin(), caseArgs.end());
        placedArgs = true;
        continue;
      }
      if (word.find("{input}") != std::string::npos && c.input.empty()) {
        error = "the command names {input} but the case has no input";
        return "";
      }
      replaceAll(word, "{input}", inputArg);
      replaceAll(word, "{src}", sourceDir());
      args.push_back(word);
    }
    if (!placedArgs) args.insert(args.end(), caseArgs.begin(), caseArgs.end());

    const std::string runs = !program.empty()      ? program
                             : cmd.program.empty() ? orvalinBinary()
                                                   : testToolPath(cmd.program);
    RunResult r;
    if (cmd.unprivileged) {
      // setpriv switches user and group, drops the supplementary groups and then executes the
      // program named after its options, so the program's own arguments must follow last.
      std::vector<std::string> as{"--reuid=" + std::to_string(kUnprivilegedId),
                                  "--regid=" + std::to_string(kUnprivilegedId), "--clear-groups", runs};
      as.insert(as.end(), args.begin(), args.end());
      r = run(kSetpriv, as, options);
    } else {
      r = run(runs, args, options);
    }
    r.out = masked(r.out);
    r.err = masked(r.err);
    if (n > 0) text += "\n--- run " + std::to_string(n + 1) + "\n";
    text += goldenText(r);
    // Each run shows what it did to the files the run before it left.
    const std::map<std::string, std::string> after = filesBelow(workDir);
    for (const auto& [rel, bytes] : after) {
      auto was = before.find(rel);
      // Lists files that are new or whose bytes differ; an untouched file stays out of the text.
      if (was != before.end() && was->second == bytes) continue;
      const std::string shown = masked(bytes);
      // The size is that of the masked text, so it does not vary with the length of the temporary
      // path.
      text += "\n--- file " + rel + " (" + std::to_string(shown.size()) + " bytes)\n" + shown;
      // A mission the run wrote must also read as XML, whatever the expected file says.
      if (fs::path(rel).extension() == ".ox") {
        RunResult lint = run(kXmllint, {"--noout", "--nonet", (workDir / rel).string()});
        if (lint.status != 0 && error.empty())
          error = "xmllint rejects " + rel + " of run " + std::to_string(n + 1) + ": " + masked(lint.err);
      }
    }
    for (const auto& [rel, bytes] : before)
      if (after.count(rel) == 0) text += "\n--- removed " + rel + "\n";
    // Makes the next comparison relative to this run, so a file written in run 1 is not listed
    // again under run 2 unless it changes.
    before = after;
  }
  return text;
}

// Gives the reason why such cases cannot run, or nullopt when they can. Root is needed both to
// give files away with lchown and to let setpriv change ids.
std::optional<std::string> unprivilegedRunsImpossible() {
  if (::geteuid() != 0) return "the tests do not run as root: no case runs as the unprivileged user";
  if (::access(kSetpriv.c_str(), X_OK) != 0)
    return kSetpriv + " is missing: no case runs as the unprivileged user";
  return std::nullopt;
}

}  // namespace orvalin::e2e::cases
