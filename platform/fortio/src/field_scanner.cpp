// Formatted input under an explicit format: fixed fields cut from records, converted by type.
#include "qv/fortio/fortio.h"

#include "format_program.h"
#include "input_values.h"

#include <functional>

namespace qv::fortio {
namespace {

using detail::Edit;
using detail::Op;
using detail::Slot;

// Next record of the read; End when there is none.
using RecordSource = std::function<IoStat(std::string&)>;

Edit plain(Op op) {
  Edit e;
  e.op = op;
  return e;
}

// Leading blanks stay and an all-blank field comes back unchanged; blanks after the first other
// character become '0', so " 1 2 " turns into " 1020".
std::string blanksAsZeros(std::string_view field) {
  std::string f(field);
  std::size_t first = f.find_first_not_of(' ');
  if (first == std::string::npos) return f;
  for (std::size_t k = first; k < f.size(); ++k)
    if (f[k] == ' ') f[k] = '0';
  return f;
}

// Stores one cut field in its target, or gives Error when the target's kind does not suit the
// descriptor. Numbers are parsed into a local first, so text that does not parse leaves a numeric
// target as it was.
IoStat convert(const Edit& e, std::string_view field, const Slot& s, int scale) {
  switch (e.op) {
    case Op::Int: {
      if (!s.isInteger()) return IoStat::Error;
      std::int64_t v = 0;
      return detail::parseInteger(field, v) && detail::storeInteger(s, v) ? IoStat::Ok : IoStat::Error;
    }
    case Op::General:
      // G takes its meaning from the target. The recursion is one level deep, since plain() is
      // never given General here; a real target falls through.
      if (s.isInteger()) return convert(plain(Op::Int), field, s, scale);
      if (s.kind == Slot::Logical) return convert(plain(Op::Logical), field, s, scale);
      if (s.kind == Slot::Text) return convert(plain(Op::Alpha), field, s, scale);
      [[fallthrough]];
    case Op::Fixed:
    case Op::Exp:
    case Op::Dexp: {
      if (!s.isReal()) return IoStat::Error;
      double v = 0;
      if (!detail::parseReal(field, e.d, scale, v)) return IoStat::Error;
      detail::storeReal(s, v);
      return IoStat::Ok;
    }
    case Op::Logical: {
      if (s.kind != Slot::Logical) return IoStat::Error;
      return detail::parseLogical(field, *static_cast<bool*>(s.p)) ? IoStat::Ok : IoStat::Error;
    }
    case Op::Alpha:
      if (s.kind != Slot::Text) return IoStat::Error;
      *static_cast<std::string*>(s.p) = std::string(field);
      return IoStat::Ok;
    default:
      return IoStat::Error;
  }
}

// Walks the expanded descriptors with one cursor in the record (pos) and one in the targets
// (slot). A record is fetched before the first descriptor, so even a format without data
// descriptors consumes one. Targets filled before an Error or End keep their new values.
IoStat scan(std::string_view fmt, std::span<const Target> targets, const RecordSource& next) {
  const detail::FormatProgram* prog = detail::cachedFormat(fmt);
  if (!prog) return IoStat::Error;
  std::vector<Slot> slots = detail::flattenTargets(targets);
  std::string record;
  if (IoStat st = next(record); st != IoStat::Ok) return st;
  std::size_t pos = 0, slot = 0;
  int scale = 0;
  bool exhausted = false;
  bool blankZero = false;
  std::size_t i = 0;
  auto newRecord = [&]() {
    pos = 0;
    return next(record);
  };
  for (;;) {
    // With targets left, reading goes on from the revert point in a new record: "(I3)" with three
    // targets reads three records.
    if (i == prog->edits.size()) {
      if (slot >= slots.size() || !prog->hasData) return IoStat::Ok;
      if (IoStat st = newRecord(); st != IoStat::Ok) return st;
      i = prog->revert;
      continue;
    }
    const Edit& e = prog->edits[i++];
    if (detail::isData(e.op)) {
      // Tested before exhausted, so a slash that ran out of records gives End only if a value is
      // still wanted.
      if (slot >= slots.size()) return IoStat::Ok;
      if (exhausted) return IoStat::End;
      std::size_t w = e.hasW ? static_cast<std::size_t>(e.w) : (pos < record.size() ? record.size() - pos : 0);
      if (e.hasW && e.w == 0) return IoStat::Error;
      // The record reads as if padded with blanks to any width.
      std::string field;
      if (pos < record.size()) field = record.substr(pos, w);
      // Under BZ the blanks after the first non-blank are zeros; padding stays blank.
      if (blankZero && e.op != Op::Alpha && e.op != Op::Logical) field = blanksAsZeros(field);
      // Under BZ and I4 the record "12" becomes "12  " and reads as 12, while the record "12  "
      // has already become "1200".
      if (field.size() < w) field.resize(w, ' ');
      pos += w;
      if (IoStat st = convert(e, field, slots[slot++], scale); st != IoStat::Ok) return st;
      continue;
    }
    switch (e.op) {
      case Op::Skip: pos += static_cast<std::size_t>(e.w); break;
      // Columns count from 1 and pos from 0; the parser refuses T0, so this cannot go below zero.
      case Op::TabTo: pos = static_cast<std::size_t>(e.w - 1); break;
      case Op::TabLeft: pos = static_cast<std::size_t>(e.w) > pos ? 0 : pos - static_cast<std::size_t>(e.w); break;
      // The record's characters are stepped over, not compared with the literal.
      case Op::Literal: pos += e.text.size(); break;
      case Op::Scale: scale = e.w; break;
      case Op::BlankZero: blankZero = true; break;
      case Op::BlankNull: blankZero = false; break;
      case Op::Slash:
        // Running out of records matters only when a value is still to be read.
        if (IoStat st = newRecord(); st == IoStat::Error) return st;
        else if (st == IoStat::End) exhausted = true;
        break;
      // Ends the read once the targets are full, so a slash after the colon takes no further
      // record.
      case Op::Colon:
        if (slot >= slots.size()) return IoStat::Ok;
        break;
      default: break;
    }
  }
}

}  // namespace

// The source hands out its record once; a second request, from a slash or a reversion, is answered
// with End.
IoStat readFields(std::string_view record, std::string_view fmt, std::initializer_list<Target> targets) {
  bool given = false;
  return scan(fmt, std::span<const Target>(targets.begin(), targets.size()), [&](std::string& r) {
    if (given) return IoStat::End;
    given = true;
    r.assign(record);
    return IoStat::Ok;
  });
}

IoStat read(int unit, std::string_view fmt, std::initializer_list<Target> targets) {
  return scan(fmt, std::span<const Target>(targets.begin(), targets.size()),
              [unit](std::string& r) { return readRecord(unit, r); });
}

}  // namespace qv::fortio
