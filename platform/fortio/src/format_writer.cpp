// Format-string output: applies a parsed format to a list of values, record by record.
#include "qv/fortio/fortio.h"

#include "format_program.h"
#include "formatters_internal.h"

#include <cerrno>
#include <cmath>
#include <type_traits>

namespace qv::fortio {
namespace {

using detail::Edit;
using detail::Op;

// One scalar value taken from an Item (spans contribute one per element).
struct Value {
  enum Kind { Integer, Real, Logical, Text } kind = Integer;
  std::int64_t i = 0;
  double r = 0;
  bool b = false;
  // A view into the caller's Item, which must outlive the Value.
  std::string_view s;
};

// Turns the items into one flat list, so that descriptors and values can be paired one to one. An
// empty span adds nothing.
void flatten(std::span<const Item> items, std::vector<Value>& out) {
  for (const Item& it : items) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          Value v;
          if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, int>) {
            v.kind = Value::Integer;
            v.i = x;
            out.push_back(v);
          } else if constexpr (std::is_same_v<T, double>) {
            v.kind = Value::Real;
            v.r = x;
            out.push_back(v);
          } else if constexpr (std::is_same_v<T, bool>) {
            v.kind = Value::Logical;
            v.b = x;
            out.push_back(v);
          } else if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, std::string> ||
                               std::is_same_v<T, const char*>) {
            v.kind = Value::Text;
            // x is a reference, so for a std::string the view points into the Item itself and not
            // into a copy. A const char* must be non-null and zero-terminated.
            v.s = x;
            out.push_back(v);
          } else if constexpr (std::is_same_v<T, std::span<const double>>) {
            for (double e : x) out.push_back(Value{Value::Real, 0, e, false, {}});
          } else {
            for (auto e : x) out.push_back(Value{Value::Integer, static_cast<std::int64_t>(e), 0, false, {}});
          }
        },
        it);
  }
}

// A value the descriptor cannot print fills its field with asterisks; integers print under real
// descriptors as their real value.
std::string edit(const Edit& e, const Value& v, int scale) {
  int w = e.w;
  switch (e.op) {
    case Op::Int:
      if (v.kind != Value::Integer) return detail::stars(w);
      return detail::formatInteger(v.i, w, e.m, e.hasM);
    case Op::Fixed:
    case Op::Exp:
    case Op::Dexp:
    case Op::General: {
      // G follows the kind of the value: integers, logicals and texts ignore the decimals and
      // return here, so only reals go on to the code below.
      if (e.op == Op::General) {
        if (v.kind == Value::Integer) return detail::formatInteger(v.i, w, 0, false);
        if (v.kind == Value::Logical) return fmtL(v.b, w == 0 ? 1 : w);
        if (v.kind == Value::Text) return w == 0 ? std::string(v.s) : fmtA(v.s, w);
      }
      if (v.kind != Value::Real && v.kind != Value::Integer) return detail::stars(w);
      double x = v.kind == Value::Real ? v.r : static_cast<double>(v.i);
      if (e.op == Op::Fixed) return detail::formatFixed(x, w, e.d, scale);
      if (e.op == Op::General) {
        if (!e.hasD) {  // G0: the list-directed form without its blanks
          std::string s = detail::formatListReal(x);
          std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
          return s.substr(a, b - a + 1);
        }
        return detail::formatGeneral(x, w, e.d, scale, e.e);
      }
      // ES passes 1 in place of the running scale, so an earlier kP does not shift its digits.
      if (e.m == 1) return detail::formatExponent(x, w, e.d, 1, e.e, 'E', e.d + 1);  // ES
      return detail::formatExponent(x, w, e.d, scale, e.e, e.op == Op::Dexp ? 'D' : 'E', 0);
    }
    case Op::Logical:
      if (v.kind != Value::Logical) return detail::stars(w);
      return fmtL(v.b, w);
    case Op::Alpha:
      if (v.kind != Value::Text) return detail::stars(w);
      return e.hasW ? fmtA(v.s, w) : std::string(v.s);
    default:
      return {};
  }
}

// Output beyond this many bytes is refused: a format like "(1000(9999X,'a'))" is a mistake.
constexpr std::size_t kMaxOutput = std::size_t{1} << 24;

// Builds records with a free cursor: skips and tabs only move pos_, and put() writes over what is
// there. "(A5,T1,A2)" with "abcde" and "XY" gives "XYcde". Blanks skipped at the end of a record
// are never stored.
class RecordBuilder {
 public:
  bool put(std::string_view s) {
    // Tested before the resize, so a far tab cannot make the record grow past the limit.
    if (done_ + pos_ + s.size() > kMaxOutput) return false;
    // Fills the gap left by a skip: "(I1,3X,I1)" with 4 and 2 gives "4   2".
    if (cur_.size() < pos_ + s.size()) cur_.resize(pos_ + s.size(), ' ');
    cur_.replace(pos_, s.size(), s);
    pos_ += s.size();
    return true;
  }
  void skip(int n) { pos_ += static_cast<std::size_t>(n); }
  void tabTo(int col) { pos_ = static_cast<std::size_t>(col - 1); }
  void tabLeft(int n) { pos_ = static_cast<std::size_t>(n) > pos_ ? 0 : pos_ - static_cast<std::size_t>(n); }
  void endRecord() {
    // The extra byte counts the line end.
    done_ += cur_.size() + 1;
    out_.push_back(std::move(cur_));
    cur_.clear();
    pos_ = 0;
  }
  // Closes the current record even when it is empty, so a successful format() returns at least one
  // record and an empty result can stand for failure. The records are moved out, so call it once.
  std::vector<std::string> finish() {
    endRecord();
    return std::move(out_);
  }

 private:
  std::vector<std::string> out_;
  std::string cur_;
  std::size_t pos_ = 0;
  std::size_t done_ = 0;  // bytes of the finished records
};

}  // namespace

// Pairs descriptors with values until one side runs out. Descriptors ahead of the first unmatched
// data descriptor still act: "(1X,'n=',I3)" without items gives " n=".
std::vector<std::string> format(std::string_view fmt, std::span<const Item> items) {
  const detail::FormatProgram* prog = detail::cachedFormat(fmt);
  if (!prog) return {};
  std::vector<Value> values;
  flatten(items, values);
  RecordBuilder rec;
  std::size_t next = 0;
  int scale = 0;
  bool plus = false;
  std::size_t i = 0;
  for (;;) {
    if (i == prog->edits.size()) {
      // Values left over start a new record at the revert point, with scale and plus still in
      // force. If that part has no data descriptor, they are dropped.
      if (next >= values.size() || !prog->hasData) break;
      rec.endRecord();
      i = prog->revert;
      continue;
    }
    const Edit& e = prog->edits[i++];
    if (detail::isData(e.op)) {
      if (next >= values.size()) break;
      const Value& v = values[next++];
      std::string field = edit(e, v, scale);
      // Zero counts as positive, but -0.0 and NaN get no plus sign.
      bool positive = (v.kind == Value::Integer && v.i >= 0) ||
                      (v.kind == Value::Real && !std::signbit(v.r) && !std::isnan(v.r));
      if (plus && positive && e.op != Op::Logical && e.op != Op::Alpha) field = detail::withPlus(field, e.w);
      if (!rec.put(field)) return {};
      continue;
    }
    switch (e.op) {
      case Op::Skip: rec.skip(e.w); break;
      case Op::TabTo: rec.tabTo(e.w); break;
      case Op::TabLeft: rec.tabLeft(e.w); break;
      case Op::Slash: rec.endRecord(); break;
      case Op::Scale: scale = e.w; break;
      case Op::SignPlus: plus = true; break;
      case Op::SignDefault: plus = false; break;
      case Op::Literal:
        if (!rec.put(e.text)) return {};
        break;
      case Op::Colon:
        // Ends the output before the text that follows: "(3(I2,:,','))" with 1 and 2 gives " 1,
        // 2", without a last comma.
        if (next >= values.size()) return rec.finish();
        break;
      default: break;
    }
  }
  return rec.finish();
}

std::vector<std::string> format(std::string_view fmt, std::initializer_list<Item> items) {
  return format(fmt, std::span<const Item>(items.begin(), items.size()));
}

// The records are all built before the first is written, so a malformed format writes nothing. If
// writeRecord() fails midway, the records before it have already been handed to the unit.
int write(int unit, std::string_view fmt, std::initializer_list<Item> items) {
  std::vector<std::string> records = format(fmt, items);
  if (records.empty()) return EINVAL;
  for (const std::string& r : records) {
    if (int err = writeRecord(unit, r)) return err;
  }
  return 0;
}

}  // namespace qv::fortio
