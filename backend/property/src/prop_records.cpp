// Reuse of a previous property archive.
#include "qv/property/prop_records.h"

#include <cmath>

#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"

using qv::common::jobPrintf;

namespace qv::property {

// Each row gives an archive entry name, a bit mask, a rule code and, for codes 1 and 2, the
// setting it acts on. Code 0 sets the mask bits as found, and -1 keeps an entry if at least one of
// its bits was found earlier. Mask 0x44 is thus satisfied by either 0x4 or 0x40. The other codes
// are cases in chkisotopes.
const std::vector<ReuseRow>& propReuseTable() {
  static const std::vector<ReuseRow> table = {
      {"MO_ENERGY", 0x1, 0},
      {"HOMO_N", 0x1, 0},
      {"PRINT_COORDS", 0, 2, ReuseSwitch::printCoordinates},
      {"THERMO_INFO", 0x20, -10},
      {"THERMO_TEMP", 0x20, -1},
      {"THERMO_PRESS", 0x20, -1},
      {"THERMO", 0x20, -1},
      {"ZEROPOINT", 0x20, -1},
      {"G_THERMO", 0x20, -1},
      {"H_TRAN", 0x20, -1},
      {"H_ROT", 0x20, -1},
      {"H_VIB", 0x20, -1},
      {"S_TRAN", 0x20, -1},
      {"S_ROT", 0x20, -1},
      {"S_VIB", 0x20, -1},
      {"VIBFREQ", 0, 0},
      {"AVIBFREQ", 0, 0},
      {"NBO_INFO", 0x10, -12},
      {"CHELP_INFO", 0x2, -11},
      {"CHELP", 0x2, -1},
      {"MULLIKEN", 0x4, 1, ReuseSwitch::mulliken},
      {"PRINT_MUL", 0x4, 2, ReuseSwitch::mulliken},
      {"PRINT_NAT", 0x4, 2, ReuseSwitch::natural},
      {"DO_QSAR", 0x40, 1, ReuseSwitch::qsar},
      {"PRINT_QSAR", 0x40, 2, ReuseSwitch::qsar},
      {"Q_MINUS_MUL", 0x44, -1},
      {"Q_PLUS_MUL", 0x44, -1},
      {"WEIGHT", 0x40, -1},
      {"E_HOMO", 0x41, -1},
      {"E_LUMO", 0x41, -1},
      {"TOT_ELECTRONEG", 0x40, -1},
      {"TOT_HARDNESS", 0x40, -1},
      {"CPKVOLUME", 0x40, -1},
      {"CPKAREA", 0x40, -1},
      {"ATOMIC_CPK_VOLUME", 0x40, -1},
      {"ATOMIC_CPK_AREA", 0x40, -1},
      {"LogP_GC", 0, -13},
      {"PROP_KEYWORDS", 0, -99},
  };
  return table;
}

namespace {

bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  // True only if both names end together. Without this "CHELP" would match "CHELP_INFO", and the
  // two have different rules.
  return *a == *b;
}

// Null means the table has no rule for the name; chkisotopes then leaves that entry alone, even in
// a rerun.
const ReuseRow* rowOf(const char* name) {
  for (const ReuseRow& r : propReuseTable())
    if (sameName(r.name, name)) return &r;
  return nullptr;
}

// The isotopes as PROP_ISOTOPES recorded them differ from these.
bool isotopesChanged(const std::vector<std::int32_t>& iso) {
  const qv::io::PropEntry* e = qv::io::findProp("PROP_ISOTOPES", nullptr);
  // A missing record, or one without two columns, counts as zero rows, so it matches a run in
  // which no isotope is set.
  const std::size_t rows = e && e->columns == 2 ? static_cast<std::size_t>(e->count) : 0;
  std::size_t next = 0;
  // Walks the atoms in ascending order, the order in which saveisotopes writes its rows. With iso
  // {0, 13, 0} the record must hold exactly one row, atom 2 with mass 13.
  for (std::size_t a = 0; a < iso.size(); ++a) {
    if (iso[a] == 0) continue;
    if (next >= rows || e->values.size() < 2 * (next + 1)) return true;
    const double atom = e->values[2 * next], mass = e->values[2 * next + 1];
    if (atom != static_cast<double>(a + 1) || mass != iso[a]) return true;
    ++next;
  }
  // Rows left over belong to atoms that had an isotope before and have none now.
  return next < rows;
}

// Returns a reference so that chkisotopes can clear the setting in place. A target of none would
// also land on the qsar setting, so rows with code 1 or 2 need a real target.
std::int32_t& switchOf(PropSettings& s, ReuseSwitch target) {
  switch (target) {
    case ReuseSwitch::printCoordinates: return s.run.printCoordinates;
    case ReuseSwitch::mulliken: return s.populations.mulliken;
    case ReuseSwitch::natural: return s.populations.natural;
    case ReuseSwitch::qsar:
    case ReuseSwitch::none: break;
  }
  return s.descriptors.qsar;
}

}  // namespace

// Goes once through the archive, decides which entries still fit the requested settings, and
// clears requests that stored results already answer. Bits collect in found along the way, so an
// entry that depends on a bit is kept only if the entry that sets it comes earlier in the archive.
void chkisotopes(PropSettings& s, const std::vector<std::int32_t>& iso, bool dft) {
  std::int32_t found = 0;
  std::vector<const qv::io::PropEntry*> drop;
  for (const qv::io::PropEntry* e = qv::io::globalPropDict(); e; e = e->next.get()) {
    const ReuseRow* r = rowOf(e->name);
    if (!r) continue;
    // A rerun discards every entry the table lists and leaves the settings untouched, so nothing
    // counts as already done.
    if (s.run.rerun) {
      drop.push_back(e);
      continue;
    }
    const double value = e->cls == 1 ? e->value : (e->values.empty() ? 0.0 : e->values.front());
    bool keep = true;
    switch (r->code) {
      case 0: found |= r->mask; break;
      case -1: keep = (found & r->mask) != 0; break;
      case -10: {
        const ThermoSettings& th = s.frequencies.thermo;
        // Packs three settings into one number to compare with the stored one: level 1, pressure 1
        // and temperature 298.15 give 11298.15. The squared limit of 0.001 allows a difference of
        // about 0.03.
        const double sig = s.frequencies.level * 10000.0 + th.pressure * 1000.0 + th.temperature;
        if ((value - sig) * (value - sig) >= 0.001) {
          keep = false;
        } else if (isotopesChanged(iso)) {
          jobPrintf("\n  New isotopes found.  Recalculating frequencies.\n\n");
          keep = false;
        } else {
          s.frequencies.level = 0;
          // Set only on a full match. After a mismatch or changed isotopes the bit stays clear,
          // and the later entries with mask 0x20 are dropped as well.
          found |= 0x20;
        }
        break;
      }
      case -11: {
        const ChargeFitSettings& fit = s.chargeFit;
        // The effective print level is part of the signature, so it is worked out first: an
        // explicit value wins, then the run's level less one (3 gives 2), then 1 if mulliken is
        // below 3. The mulliken value is the current one, which an earlier archive entry may have
        // cleared.
        std::int32_t print = fit.print;
        if (print == 0 && s.run.printLevel >= 2) print = s.run.printLevel - 1;
        if (print == 0 && s.populations.mulliken < 3) print = 1;
        const double sig = fit.resolution * 1000.0 + fit.polarisation * 100.0 + fit.svd * 10.0 +
                           100.0 * fit.svdThreshold + fit.shell + 0.0001 * print;
        // The limit is a difference of about 0.00001, finer than the 0.0001 that one print step
        // adds, so a change of print level alone is a mismatch. With dft set, the stored fit is
        // accepted whatever its signature.
        if ((sig - value) * (sig - value) < 1.0000000000000002e-10 || dft) {
          s.chargeFit.resolution = 0;
          found |= 2;
        } else {
          keep = false;
        }
        break;
      }
      case -12:
        if ((value - s.populations.nbo) * (value - s.populations.nbo) < 1e-05) {
          s.populations.nbo = 0;
          found |= 0x10;
        }
        break;
      // Clears one bit and leaves the others, so 6 becomes 2.
      case -13: s.descriptors.logp &= ~0x4; break;
      // The old keyword record always goes, since chkproparc writes a new one right after this
      // pass.
      case -99: keep = false; break;
      default:
        if (r->code == 1) {
          std::int32_t& on = switchOf(s, r->target);
          // A setting of 1 is answered by the stored entry and cleared. At 2 the entry stays only
          // if one of its bits was found before. With other values both entry and setting stay as
          // they are.
          if (on == 1) {
            on = 0;
            found |= r->mask;
          } else if (on == 2) {
            keep = (found & r->mask) != 0;
          }
        } else if (r->code == 2) {
          switchOf(s, r->target) = 0;
        }
    }
    if (!keep) drop.push_back(e);
  }
  // Deletion waits until the walk is over, because the loop still needs each entry's next pointer.
  for (const qv::io::PropEntry* e : drop) qv::io::deleteProp(e, &qv::io::globalProperties.entries);
}

// Writes one row per atom with an isotope, numbered from 1: {0, 13} becomes the single row 2, 13.
// With no isotopes the record is still written, with a count of zero.
void saveisotopes(const std::vector<std::int32_t>& iso) {
  std::vector<double> rows;
  for (std::size_t a = 0; a < iso.size(); ++a)
    if (iso[a] != 0) rows.insert(rows.end(), {static_cast<double>(a + 1), static_cast<double>(iso[a])});
  qv::io::addProperty("PROP_ISOTOPES", static_cast<std::int32_t>(rows.size() / 2), 2, 4, rows.data(), "X");
}

void chkproparc(PropSettings& s, const std::vector<std::string>& keywords,
                const std::vector<std::int32_t>& iso) {
  // Must come before saveisotopes, because the comparison needs the isotopes of the earlier run.
  chkisotopes(s, iso);
  if (keywords.empty()) {
    const double zero = 0.0;
    qv::io::addProperty("PROP_KEYWORDS", 1, 1, 1, &zero, "X");
  } else {
    std::string block;
    // Pads each keyword with blanks to 30 characters, so a four-letter one gets 26. The min stops
    // the unsigned subtraction from wrapping, but longer text would shift the rows after it, so
    // the keywords must already be cut as keywordStrings does.
    for (const std::string& k : keywords) block += k + std::string(30 - std::min<std::size_t>(30, k.size()), ' ');
    qv::io::addProperty("PROP_KEYWORDS", static_cast<std::int32_t>(keywords.size()), 30, 78, nullptr,
                        block.c_str());
  }
  saveisotopes(iso);
}

// Copies numeric MM_CHARGE values into ESPCHARGES. It does nothing if they are absent or stored as
// text, or if ESPCHARGES already exists, so present charges are not replaced. The atom count must
// not be negative, because it sizes the vector.
void mmcharges2esp(std::int32_t natoms) {
  std::int32_t isText = 0;
  if (!qv::io::propDGetValue("MM_CHARGE", &isText, 1, 1, 1, nullptr) || isText != 0) return;
  if (qv::io::findProp("ESPCHARGES", nullptr)) return;
  std::vector<double> q(static_cast<std::size_t>(natoms));
  for (std::int32_t i = 0; i < natoms; ++i) q[static_cast<std::size_t>(i)] = qv::io::propDGetDouble("MM_CHARGE", i + 1, 1, 1, nullptr);
  qv::io::addProperty("ESPCHARGES", natoms, 1, 4, q.data(), "X");
}

}  // namespace qv::property
