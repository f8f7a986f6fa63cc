/*
 * Turns text fixtures into molecules and runs the MMFF94 typer on them against one type table
 * shared through types(). A test first fills that table with loadTypeSections, then load parses
 * the molecules, and type builds a bond table and calculation record for each one and returns them
 * with the results. Atom numbers in bonds count from 1, while the per-atom vectors are indexed
 * from 0. The wrappers around the reader and the typer change the table's file state for the
 * length of a call and put it back afterwards, so tests in one program do not disturb each other
 * through it.
 */
#include "suite_fixture.h"

#include "qv/typing/mmff_typer.h"
#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace qv;
using qv::mm::add_bondType_;
using qv::mm::BondTable;
using qv::mm::mallocBondTable;
using qv::mm::MmCalcData;
using qv::typing::assignMmffTypes;
using qv::typing::MmffRuleTables;
using qv::typing::MmffTypeTable;
using qv::typing::ParamFile;
using qv::typing::readMmffTypeSectionsFrom;
using qv::typing::resetMerckTypes;

namespace suite {

// Without QV_SOURCE_ROOT the path is relative to the working directory, so a test started
// elsewhere finds neither fixtures nor parameters.
std::string sourcePath(const std::string& relative) {
  const char* root = std::getenv("QV_SOURCE_ROOT");
  return std::string(root ? root : ".") + "/" + relative;
}

std::vector<Molecule> load(const std::string& form) {
  // A form not named here goes to a suite file, so "dative" reads suite_dative.txt. A misspelt
  // form opens nothing and yields an empty vector without an error, so callers should check the
  // size.
  const std::string file = form == "new"          ? "new_molecules"
                           : form == "sulfoxides" ? "ring_sulfoxides"
                           : form == "amidines"   ? "amidine_groups"
                           : form == "lactams"    ? "beta_lactams"
                           : form == "phosphorus" ? "phosphorus_bonds"
                           : form == "ethers"     ? "aryl_ethers"
                                                  : "suite_" + form;
  std::ifstream in(sourcePath("mechanics/typing/tests/fixtures/" + file + ".txt"));
  std::vector<Molecule> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    // MOL has to come before the other records of a molecule, since they all write to out.back(),
    // which needs a non-empty vector. Lines with an unknown tag are skipped.
    if (tag == "MOL") {
      out.emplace_back();
      s >> out.back().name;
    } else if (tag == "A") {
      Molecule& m = out.back();
      std::int32_t z, t;
      double x, y, w, q, f;
      // The third coordinate is read into w because z already holds the atomic number; the partial
      // charge, formal charge and reference type follow.
      s >> z >> x >> y >> w >> q >> f >> t;
      m.z.push_back(z);
      m.xyz.insert(m.xyz.end(), {x, y, w});
      m.charge.push_back(q);
      m.formal.push_back(f);
      m.refType.push_back(t);
    } else if (tag == "B") {
      std::array<std::int32_t, 3> b{};
      s >> b[0] >> b[1] >> b[2];
      out.back().bonds.push_back(b);
    } else if (tag == "E") {
      Molecule& m = out.back();
      s >> m.stretch >> m.bend >> m.stretchBend >> m.oop >> m.torsion;
    } else if (tag == "N") {
      Molecule& m = out.back();
      int starred = 0;
      s >> m.vdw >> m.elec >> m.total >> starred;
      m.starred = starred != 0;
    } else if (tag == "T") {
      TorsionRow t;
      s >> t.variant >> t.atoms[0] >> t.atoms[1] >> t.atoms[2] >> t.atoms[3] >> t.type >> t.v[0] >> t.v[1] >>
          t.v[2];
      out.back().torsions.push_back(t);
    } else if (tag == "S" || tag == "O") {
      std::array<double, 5>& v = tag == "S" ? out.back().variantTerms : out.back().obTerms;
      for (double& x : v) s >> x;
    }
  }
  return out;
}

std::vector<std::int32_t> ionHints(const Molecule& m) {
  std::vector<std::int32_t> hints(m.z.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < m.z.size(); ++i) {
    bool bonded = false;
    for (const auto& b : m.bonds) bonded = bonded || b[0] == static_cast<std::int32_t>(i + 1) || b[1] == static_cast<std::int32_t>(i + 1);
    // Only free ions get a hint; an atom named in any bond keeps 0.
    if (bonded) continue;
    // Rounding gives the whole charge that selects the type: iron at 3.0 becomes type 88 and hint
    // -1088, copper at 1.0 becomes -1097. Any other charge leaves the hint at 0.
    const long q = std::lround(m.charge[i]);
    std::int32_t type = 0;
    if (m.z[i] == 26) type = q == 3 ? 88 : q == 2 ? 87 : 0;
    if (m.z[i] == 29) type = q == 1 ? 97 : q == 2 ? 98 : 0;
    if (type) {
      hints[i] = -1000 - type;
      any = true;
    }
  }
  // An empty result makes type() leave typeHints unset, instead of passing a list of zeros.
  if (!any) hints.clear();
  return hints;
}

std::unique_ptr<BondTable> bondTable(std::int32_t n, const std::vector<std::array<std::int32_t, 3>>& bonds) {
  std::unique_ptr<BondTable> t = mallocBondTable(n, 6, 2.0f);
  for (const auto& b : bonds) add_bondType_(t.get(), &b[0], &b[1], &b[2]);
  return t;
}

bool loadTypeSections() {
  std::FILE* f = std::fopen(sourcePath("data/params/params.MMFF94").c_str(), "rb");
  if (!f) return false;
  ParamFile pf;
  // The rows land in types() and outlive this call; pf only takes the index and text, which are
  // dropped here. A return code of 0 means success.
  const bool ok = readTypeSections(f, &pf) == 0;
  std::fclose(f);
  return ok;
}

std::int32_t readTypeSections(std::FILE* stream, ParamFile* file, std::uint32_t optFlags, bool resetRows) {
  MmffTypeTable& t = types();
  // The reader works on t.file, so the table's own copy is set aside and a blank one put in its
  // place for the read.
  const ParamFile kept = t.file;
  t.file = ParamFile{};
  if (resetRows) resetMerckTypes(t);
  MmffRuleTables& r = t.rules;
  const std::int32_t rc =
      readMmffTypeSectionsFrom(t, stream, r.genTypeMap.data(), r.hTypeMap.data(), 0, optFlags, 0);
  *file = t.file;
  // This has to follow the copy into *file, or the caller would get the old state instead of what
  // was just read.
  t.file = kept;
  return rc;
}

std::int32_t assignTypes(const std::int32_t* n, const std::int32_t* z, BondTable* table,
                         const std::uint32_t* keys, const double* xyz, const double* aromOopSum,
                         std::int32_t* atomType, char* names, double* charges, MmCalcData* calc) {
  MmffTypeTable& t = types();
  const std::int32_t state = t.file.loadState;
  t.file.loadState = 2;  // a file another test left loading is not read for its AROM sections
  const std::int32_t rc =
      assignMmffTypes(t, n, z, table, keys, xyz, aromOopSum, atomType, names, charges, calc);
  t.file.loadState = state;
  return rc;
}

Typed type(const std::vector<std::int32_t>& z, const std::vector<double>& xyz,
           const std::vector<std::array<std::int32_t, 3>>& bonds, double aromOopSum,
           const std::vector<std::int32_t>& hints) {
  Typed out;
  const std::int32_t n = static_cast<std::int32_t>(z.size());
  out.table = bondTable(n, bonds);
  out.calc = std::make_unique<MmCalcData>();
  out.types.assign(z.size(), 0);
  out.formal.assign(z.size(), 0);
  // Each atom has a name field of eight characters, so atom i starts at 8 * i.
  out.names.assign(z.size() * 8, 0);
  std::vector<std::int32_t> h = hints;
  if (!h.empty()) out.calc->typeHints = h.data();
  const std::uint32_t keys = 0;
  out.status = assignTypes(&n, z.data(), out.table.get(), &keys, xyz.data(), &aromOopSum, out.types.data(),
                           out.names.data(), out.formal.data(), out.calc.get());
  // typeHints points into the local h, which is gone after the return, while calc lives on in the
  // result.
  out.calc->typeHints = nullptr;
  return out;
}

}  // namespace suite
