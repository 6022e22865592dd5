/*
 * Lays a Tree out as text within a column limit, coloured on request. render makes one Printer per
 * call, prints the root and then calls finish, which must come last because it moves the collected
 * lines out. print measures each node with flatWidth and either hands it to flat for one line or
 * breaks it over several and recurses. flat and flatWidth must agree on every separator, or lines
 * would overrun the limit or break too early.
 */
#include "core/pprint/PPrint.h"

#include <vector>

#include "core/cutil/Text.h"
#include "core/source/SourceText.h"

namespace orvalin::pprint {

namespace {

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kReset = "\x1b[39m";

// A real string "None" has isString set, so it stays green and quoted; only the unquoted words get
// the name colour.
bool isNameLiteral(const Tree& t) { return !t.isString && (t.head == "None" || t.head == "null"); }

class Printer {
 public:
  explicit Printer(const Options& o) : o_(o) {}

  std::string finish() {
    // An empty tree text still yields one empty line.
    if (!cur_.empty() || lines_.empty()) lines_.push_back(std::move(cur_));
    // With maxLines 500, an output of 500 lines is kept whole; one of 501 is cut to 499 plus the
    // "..." line.
    if (o_.maxLines > 0 && static_cast<int32_t>(lines_.size()) > o_.maxLines) {
      lines_.resize(static_cast<size_t>(o_.maxLines - 1));
      lines_.push_back("...");
    }
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i) out += '\n';
      out += lines_[i];
    }
    return out;
  }

  // trailing is the room to keep free for what the caller writes right after this node, such as a
  // comma. With width 100, col_ 90 and trailing 1, the node may take 9 columns. A literal cannot
  // be split, so it is written flat even when too wide.
  void print(const Tree& t, int32_t level, int32_t trailing) {
    if (stopped()) return;
    const int32_t budget = o_.width - col_ - trailing;
    if (t.type == Tree::Type::Literal || (budget >= 0 && flatWidth(t, budget) <= budget)) {
      flat(t);
      return;
    }
    switch (t.type) {
      case Tree::Type::Literal:
        break;
      case Tree::Type::Infix:
        print(t.children[0], level, 0);
        write(t.head);
        print(t.children[1], level, trailing);
        break;
      case Tree::Type::Record:
      case Tree::Type::Apply: {
        writeHead(t.head);
        write("(");
        for (size_t i = 0; i < t.children.size() && !stopped(); ++i) {
          newline(level + 1);
          if (t.type == Tree::Type::Record) {
            write(t.names[i]);
            write(" = ");
          }
          const bool last = i + 1 == t.children.size();
          // The last child reserves nothing, since the closing parenthesis goes on a line of its
          // own.
          print(t.children[i], level + 1, last ? 0 : 1);
          if (!last) write(",");
        }
        newline(level);
        write(")");
        break;
      }
    }
  }

 private:
  // Ends the work early on huge trees. The calls still open may add a few closing lines
  // afterwards, which finish cuts off.
  bool stopped() const { return o_.maxLines > 0 && static_cast<int32_t>(lines_.size()) > o_.maxLines; }

  void newline(int32_t level) {
    lines_.push_back(std::move(cur_));
    cur_.assign(static_cast<size_t>(level * o_.indent), ' ');
    col_ = level * o_.indent;
  }

  void write(std::string_view s) {
    cur_ += s;
    col_ += core::utf16Length(s);
  }
  void colored(std::string_view s, std::string_view color) {
    if (s.empty()) return;
    // The escapes go into cur_ but not into col_, so colour does not change where lines break.
    if (o_.color) cur_ += color;
    cur_ += s;
    if (o_.color) cur_ += kReset;
    col_ += core::utf16Length(s);
  }
  void writeHead(std::string_view head) { colored(head, kYellow); }

  void flat(const Tree& t) {
    switch (t.type) {
      case Tree::Type::Literal:
        if (t.isString) colored(cutil::literalize(t.head), kGreen);
        else colored(t.head, isNameLiteral(t) ? kYellow : kGreen);
        break;
      case Tree::Type::Infix:
        flat(t.children[0]);
        write(t.head);
        flat(t.children[1]);
        break;
      case Tree::Type::Record:
      case Tree::Type::Apply:
        writeHead(t.head);
        write("(");
        for (size_t i = 0; i < t.children.size(); ++i) {
          if (i) write(", ");
          if (t.type == Tree::Type::Record) {
            write(t.names[i]);
            write(" = ");
          }
          flat(t.children[i]);
        }
        write(")");
        break;
    }
  }

  // The one-line width of t, or a value above `budget` as soon as it is
  // clear that it does not fit; so deciding costs at most `budget` per node.
  static int32_t flatWidth(const Tree& t, int32_t budget) {
    // For Position(line = 3, col = 7): 8 + 2 for head and parentheses, 4 + 3 + 1 for the first
    // field, 2 for the separator, 3 + 3 + 1 for the second, 27 in all.
    int32_t w = 0;
    auto add = [&](int32_t n) { w += n; };
    switch (t.type) {
      case Tree::Type::Literal:
        return t.isString ? core::utf16Length(cutil::literalize(t.head)) : core::utf16Length(t.head);
      case Tree::Type::Infix:
        add(flatWidth(t.children[0], budget));
        add(core::utf16Length(t.head));
        if (w > budget) return w;
        add(flatWidth(t.children[1], budget - w));
        return w;
      case Tree::Type::Record:
      case Tree::Type::Apply:
        add(core::utf16Length(t.head) + 2);
        for (size_t i = 0; i < t.children.size(); ++i) {
          if (w > budget) return w;
          if (i) add(2);
          if (t.type == Tree::Type::Record) add(core::utf16Length(t.names[i]) + 3);
          add(flatWidth(t.children[i], budget - w));
        }
        return w;
    }
    return w;
  }

  // Held by reference, so the options must outlive the Printer.
  const Options& o_;
  std::vector<std::string> lines_;
  std::string cur_;
  int32_t col_ = 0;
};

}  // namespace

std::string render(const Tree& tree, const Options& options) {
  Printer p(options);
  p.print(tree, 0, 0);
  return p.finish();
}

}  // namespace orvalin::pprint
