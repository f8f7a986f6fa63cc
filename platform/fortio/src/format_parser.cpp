// Format-string parser: "(1X,A8,3F12.6)", "(1P,4E19.10)", "(2(I3,'a'),T10,A)" and the like.
#include "format_program.h"

#include <cctype>
#include <memory>
#include <unordered_map>

namespace qv::fortio::detail {
namespace {

constexpr std::size_t kMaxEdits = 1 << 16;  // expansion limit for repeat counts
// Largest value number() hands out for a count, width or column. It is tested after each digit, so
// the running total cannot overflow.
constexpr int kMaxNumber = 1 << 20;

// Parse tree before expansion: either one edit or a group with its contents in kids. "2(I3,'a')"
// is a group node with rep 2 and two kids.
struct Node {
  Edit edit;
  int rep = 1;
  bool group = false;
  std::vector<Node> kids;
};

// Recursive descent over the format text. A false from any level ends the whole parse, so neither
// pos_ nor depth_ is restored on failure. s_ is only a view: the text must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // The outer parentheses get no node of their own; their contents go straight into out. That is
  // why expand() can take the groups it finds at its top level as the outermost ones.
  bool parseTop(std::vector<Node>& out) {
    skipBlanks();
    if (!eat('(')) return false;
    if (!parseList(out)) return false;
    skipBlanks();
    return pos_ == s_.size();
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;

  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  // Leaves pos_ on the character it returns, so callers accept it with ++pos_. Upper-casing makes
  // descriptors case-insensitive; '\0' stands for the end of the text.
  char peek() {
    skipBlanks();
    return pos_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[pos_]))) : '\0';
  }
  bool eat(char c) {
    if (peek() == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Blanks between digits are skipped, so "1 2X" reads as 12X. v is written only on success.
  bool number(int& v) {
    skipBlanks();
    if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) return false;
    long long x = 0;
    while (pos_ < s_.size()) {
      skipBlanks();
      if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) break;
      x = x * 10 + (s_[pos_++] - '0');
      if (x > kMaxNumber) return false;
    }
    v = static_cast<int>(x);
    return true;
  }
  bool optNumber(int& v, bool& has) {
    has = number(v);
    return true;
  }

  // Reads items up to the matching parenthesis. Commas are skipped wherever they stand between
  // items, so "1P4E19.10" parses like "1P,4E19.10". The depth limit bounds the recursion here and
  // in expand().
  bool parseList(std::vector<Node>& out) {
    if (++depth_ > 64) return false;
    for (;;) {
      char c = peek();
      if (c == '\0') return false;
      if (c == ')') {
        ++pos_;
        --depth_;
        return true;
      }
      if (c == ',') {
        ++pos_;
        continue;
      }
      if (!parseItem(out)) return false;
    }
  }

  // Reads an optional leading number, then the descriptor. The number is a repeat count for data
  // descriptors, groups and slashes, but a width for X, a length for H and a factor for P; those
  // three set rep back to 1 so that it is not applied twice.
  bool parseItem(std::vector<Node>& out) {
    int n = 0;
    bool hasN = false;
    bool negative = false;
    char c = peek();
    if (c == '-' || c == '+') {
      negative = c == '-';
      ++pos_;
      if (!number(n)) return false;
      if (peek() != 'P') return false;
      hasN = true;
    } else {
      hasN = number(n);
    }
    c = peek();
    if (c == '\0') return false;
    Node node;
    node.rep = hasN ? n : 1;
    // 0P has to pass, because it sets the scale back to zero.
    if (hasN && n == 0 && c != 'P') return false;  // a zero count or width stands for nothing
    Edit& e = node.edit;
    if (c == '(') {
      ++pos_;
      node.group = true;
      if (!parseList(node.kids)) return false;
      out.push_back(std::move(node));
      return true;
    }
    // Reads s_ directly instead of through peek(), which would drop blanks and change case. A
    // doubled quote stands for one: 'it''s' gives it's.
    if (c == '\'' || c == '"') {
      if (hasN) return false;
      char q = s_[pos_++];
      e.op = Op::Literal;
      for (;;) {
        if (pos_ >= s_.size()) return false;
        char ch = s_[pos_++];
        if (ch == q) {
          if (pos_ < s_.size() && s_[pos_] == q) {
            e.text.push_back(q);
            ++pos_;
            continue;
          }
          break;
        }
        e.text.push_back(ch);
      }
      out.push_back(std::move(node));
      return true;
    }
    ++pos_;
    switch (c) {
      case 'H':
        // The n characters are taken as they stand, so they may include quotes, parentheses and
        // commas; the length test keeps them inside the text.
        if (!hasN || n == 0 || pos_ + static_cast<std::size_t>(n) > s_.size()) return false;
        e.op = Op::Literal;
        e.text = std::string(s_.substr(pos_, static_cast<std::size_t>(n)));
        pos_ += static_cast<std::size_t>(n);
        node.rep = 1;
        break;
      case 'X':
        e.op = Op::Skip;
        e.w = hasN ? n : 1;
        node.rep = 1;
        break;
      // rep is kept here, so "3/" ends three records.
      case '/':
        e.op = Op::Slash;
        break;
      case ':':
        e.op = Op::Colon;
        node.rep = 1;
        break;
      case 'P':
        if (!hasN) return false;
        e.op = Op::Scale;
        e.w = negative ? -n : n;
        node.rep = 1;
        break;
      case 'T': {
        char t = peek();
        if (t == 'L' || t == 'R') {
          ++pos_;
          // TRn moves the position just as nX does, so both share Skip.
          e.op = t == 'L' ? Op::TabLeft : Op::Skip;
        } else {
          e.op = Op::TabTo;
        }
        if (!number(e.w)) return false;
        if (e.op == Op::TabTo && e.w < 1) return false;
        if (hasN) return false;
        node.rep = 1;
        break;
      }
      case 'B': {  // BN / BZ
        char t = peek();
        if (t != 'N' && t != 'Z') return false;
        ++pos_;
        e.op = t == 'N' ? Op::BlankNull : Op::BlankZero;
        node.rep = 1;
        break;
      }
      case 'S': {  // S / SS / SP
        char t = peek();
        if (t == 'S' || t == 'P') ++pos_;
        e.op = t == 'P' ? Op::SignPlus : Op::SignDefault;
        node.rep = 1;
        break;
      }
      case 'I':
      case 'L':
      case 'A':
        e.op = c == 'I' ? Op::Int : (c == 'L' ? Op::Logical : Op::Alpha);
        optNumber(e.w, e.hasW);
        if (c != 'A' && !e.hasW) return false;
        // hasM keeps I5.0 apart from I5, since m is 0 in both.
        if (c == 'I' && eat('.')) {
          if (!number(e.m)) return false;
          e.hasM = true;
        }
        break;
      case 'F':
      case 'E':
      case 'D':
      case 'G': {
        bool sci = false;
        if (c == 'E' && peek() == 'S') {
          ++pos_;
          sci = true;
        }
        e.op = c == 'F' ? Op::Fixed : c == 'E' ? Op::Exp : c == 'D' ? Op::Dexp : Op::General;
        if (!number(e.w)) return false;
        e.hasW = true;
        if (eat('.')) {
          if (!number(e.d)) return false;
          // Only G0 may go without decimals.
          e.hasD = true;
        } else if (c != 'G' || e.w != 0) {
          return false;
        }
        // An E straight after the decimals is taken as an exponent width, so "E10.3E12.4" fails at
        // ".4" while "E10.3,E12.4" parses.
        if ((c == 'E' || c == 'G') && peek() == 'E') {
          ++pos_;
          if (!number(e.e) || e.e == 0) return false;
        }
        if (sci) e.m = 1;  // ES: one digit before the point whatever the scale
        break;
      }
      default:
        return false;
    }
    out.push_back(std::move(node));
    return true;
  }
};

// Flattens the tree by copying each node rep times. Only the outermost call gets top, and the last
// group it meets sets revert: "(I3,2(F8.2))" gives I3, F8.2, F8.2 with revert 1, so both copies
// are used again. Without a group revert stays 0.
bool expand(const std::vector<Node>& nodes, std::vector<Edit>& out, FormatProgram* top) {
  for (const Node& n : nodes) {
    if (top && n.group) top->revert = out.size();
    for (int r = 0; r < n.rep; ++r) {
      if (n.group) {
        const std::size_t before = out.size();
        if (!expand(n.kids, out, nullptr)) return false;
        // A group that gives no edits gives none again: nested counts of empty groups would
        // otherwise run for their whole product without growing the list.
        if (out.size() == before) break;
      } else {
        out.push_back(n.edit);
      }
      // Tested after each copy, so a count such as 1000000I3 stops just past the limit.
      if (out.size() > kMaxEdits) return false;
    }
  }
  return true;
}

}  // namespace

// On false, out may hold part of the format and must not be used.
bool parseFormat(std::string_view fmt, FormatProgram& out) {
  out = FormatProgram{};
  std::vector<Node> nodes;
  Parser p(fmt);
  if (!p.parseTop(nodes)) return false;
  if (!expand(nodes, out.edits, &out)) return false;
  // Reverting to a part without data descriptors would write or read records forever.
  for (std::size_t i = out.revert; i < out.edits.size(); ++i) out.hasData = out.hasData || isData(out.edits[i].op);
  return true;
}

const FormatProgram* cachedFormat(std::string_view fmt) {
  // Parsed formats, per thread so that no lock is needed.
  static thread_local std::unordered_map<std::string, std::unique_ptr<FormatProgram>> cache;
  auto it = cache.find(std::string(fmt));
  if (it != cache.end()) return it->second.get();
  auto prog = std::make_unique<FormatProgram>();
  if (!parseFormat(fmt, *prog)) return nullptr;
  // Emptying the cache frees the programs handed out earlier on this thread, so a returned pointer
  // is good only until a later call misses. Clearing before the insert keeps the new entry alive.
  if (cache.size() > 512) cache.clear();
  return cache.emplace(std::string(fmt), std::move(prog)).first->second.get();
}

}  // namespace qv::fortio::detail
