// The AMBER force field's terms: harmonic stretches with charges and 6-12 pair tables, harmonic
// bends with Urey-Bradley stretches and improper torsions, Fourier torsions with the 1-4 pairs,
// and the fill entry. The rule tables are read once per load into the caller's AmberParameters and
// shared by later fills.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/typing/amber_typer.h"
#include "qv/typing/param_file.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::params {

struct AmberBondRule {
  std::int32_t t1, t2;
  double k, r0;
};
struct AmberPbciRule {
  std::int32_t kind, t1, t2;
  double delta;
};
struct AmberAngleRule {
  std::int32_t e1, c, e2, section;
  double k, second;
};
struct AmberOopRule {
  std::int32_t s[3], c, section;
  double twoV;
};
struct AmberTorsionRule {
  std::int32_t t[4];
  double v[5];
};
// The term rules of the BOND, PBCI, ANG, OOP and TOR sections.
struct AmberRules {
  std::vector<AmberBondRule> bonds;
  std::vector<AmberPbciRule> pbci;
  std::vector<AmberAngleRule> angles;
  std::vector<AmberOopRule> oops;
  std::vector<AmberTorsionRule> torsions;
  std::int32_t nAngSecs = 0, nOopSecs = 0;
};

// The residue library's atoms: name, the heavy atom a hydrogen sits on (empty for the others) and
// charge, by residue name; read from the file it names when that changes.
struct AmberLibraryAtom {
  std::string name, heavy;
  double charge = 0;
};
struct AmberResidueLibrary {
  std::map<std::string, std::vector<AmberLibraryAtom>> residues;
  std::string loadedFrom;
};

// One AMBER load: the type tables with the files' rules and rows, the term rules and the residue
// library. The type tables start empty and take the built-in rules on the first fill, so a run
// that never types with AMBER does not build them.
struct AmberParameters {
  typing::AmberTables types;
  AmberRules rules;
  AmberResidueLibrary library;
  std::int32_t bondRows = 0;  // stretch rows of bonds in the last fill; Urey-Bradley rows follow them
};

// Stretch rows, charges, van der Waals pair tables: 0, 6 (rule rejected, bond without a rule), 12.
std::int32_t buildAmberStretches(AmberParameters& amber, const std::uint32_t* keyFlags, const double* coords,
                                 mm::MmCalcData* calc);
// Bends, Urey-Bradley stretches and impropers: 0, 6, 12.
std::int32_t buildAmberAngles(AmberParameters& amber, const std::uint32_t* keyFlags, const double* coords,
                              mm::MmCalcData* calc);
// Torsions, the 1-4 pairs and the representative torsions: 0, 6, 12.
std::int32_t buildAmberTorsions(AmberParameters& amber, const std::uint32_t* keyFlags, mm::MmCalcData* calc);

// Rule look-ups (type numbers; -999 is the wildcard): index of the rule or -1.
std::int32_t bondMatchA(const AmberParameters& amber, std::int32_t t1, std::int32_t t2);
// 1 with the increment for the direction ta -> tb in *out, 0 when no rule fits.
std::int32_t pbciMatchA(const AmberParameters& amber, std::int32_t kind, std::int32_t ta, std::int32_t tb,
                        double* out);
std::int32_t angMatchA(const AmberParameters& amber, std::int32_t end1, std::int32_t centre,
                       std::int32_t end2);
std::int32_t matchOopA(const AmberParameters& amber, std::int32_t a, std::int32_t b, std::int32_t centre,
                       std::int32_t d);
std::int32_t torMatch(const AmberParameters& amber, std::int32_t i, std::int32_t j, std::int32_t k,
                      std::int32_t l);
// Coefficients of a torsion rule: constant, V1..V4.
const double* torsionRuleCoefficients(const AmberParameters& amber, std::int32_t rule);

// The fill entry of the AMBER codes 50..55: 0, 6, 12. notice: 1 when the load failed. Atoms no
// rule fits take X types from mmff.
std::int32_t fillAmber(typing::MmffTypeTable& mmff, AmberParameters& amber, const std::int32_t* nAtoms,
                       const std::int32_t* atomNumber, std::int32_t* atomType, const double* coords,
                       std::uint32_t* keyFlags, std::int32_t* notice, mm::MmCalcData* calc);
// Forgets the loaded tables; the next fill reads the files again.
void freeFambers(AmberParameters& amber);

// Charges of the AMBER residue library (params.AMBERRES beside params.AMBER99) for a molecule whose
// deck names its residues: true with one charge per atom when every atom lies in one residue the
// library matches (heavy atoms by name, hydrogens by their heavy atom), else false with the reason.
bool amberResidueCharges(AmberResidueLibrary& library, const mm::MmMolecule& mol, const mm::BondTable* bonds,
                         std::vector<double>* charges, std::string* why);

}  // namespace qv::params
