// The benchmarks' sheet: 1,000 molecules (the six of the end-to-end list with jittered energies
// and properties) under ten columns with Totals and Averages rows.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"
#include "qv/sheet/sheet.h"

namespace sheetbench {

// The value goes on the C heap and its pointer is handed to propDeclareValue; nothing here frees
// it or keeps a second copy.
inline void put(qv::molecule::MoleculeRecord* m, const char* name, double value) {
  auto* v = static_cast<double*>(std::malloc(sizeof(double)));
  *v = value;
  qv::documents::propDeclareValue(qv::documents::molProps(m), name, 1, 1, v);
}

// A property the molecule lacks comes back as NaN rather than 0, so a gap shows in whatever is
// computed from it instead of passing for a real value.
inline double number(qv::molecule::MoleculeRecord* m, const char* name) {
  const double* v = qv::documents::propGetValue(*qv::documents::molProps(m), name, 1, 1);
  return v ? *v : NAN;
}

struct Base {
  const char* name;
  // Atomic numbers, with unused places left 0 as the end mark. Ethanol fills all nine and has no
  // end mark, so a reader must also stop at nine.
  int atoms[9];
  double energy, homo, lumo, dipole, area, volume, logp;
};
// The six of the end-to-end list, with values of their size.
inline const Base kBase[] = {
    {"water", {8, 1, 1}, -75.585, -0.5, 0.2, 2.4, 38.0, 19.0, -0.7},
    {"methanol", {6, 8, 1, 1, 1, 1}, -114.398, -0.45, 0.22, 2.2, 56.0, 36.0, -0.4},
    {"ethanol", {6, 6, 8, 1, 1, 1, 1, 1, 1}, -153.22, -0.44, 0.23, 2.0, 73.0, 53.0, -0.1},
    {"formaldehyde", {6, 8, 1, 1}, -113.22, -0.43, 0.12, 2.7, 47.0, 29.0, 0.3},
    {"ammonia", {7, 1, 1, 1}, -55.87, -0.42, 0.26, 1.8, 40.0, 21.0, -1.0},
    {"acetic acid", {6, 6, 8, 8, 1, 1, 1, 1}, -226.53, -0.47, 0.15, 1.7, 77.0, 55.0, -0.2},
};

// Owns the records that the sheet's rows point to. Each record sits behind its own unique_ptr, so
// its address holds while the vector grows.
struct BenchSheet {
  std::vector<std::unique_ptr<qv::molecule::MoleculeRecord>> molecules;
  qv::sheet::Sheet sheet;
  static constexpr int n = 1000;
  BenchSheet() {
    using qv::molecule::MoleculeRecord;
    qv::documents::InstallPropertyReleaseHooks();
    // The fixed seed gives the same sheet on every run of a build. The draws are taken in
    // sequence, so one more or one fewer changes every value after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    for (int i = 0; i < n; ++i) {
      // The six bases take turns: 1000 = 6 * 166 + 4, so the first four appear 167 times and the
      // last two 166 times.
      const Base& b = kBase[i % 6];
      auto m = std::make_unique<MoleculeRecord>();
      std::memset(m.get(), 0, sizeof(MoleculeRecord));
      qv::molecule::initMolecule(m.get(), 1);
      for (int k = 0; k < 9 && b.atoms[k]; ++k) qv::molecule::insertAtom(m.get(), nullptr, b.atoms[k], 4, 0, k, 0, 0);
      // Energies vary by at most one part in a million, the other scaled values by one in a
      // hundred. For water that is about 7.6e-5 hartree, or 0.05 kcal/mol; a full 1% would be 0.76
      // hartree.
      qv::molecule::NewEnergy(m.get())->energy = b.energy * (1 + 1e-4 * jitter(rng));
      put(m.get(), "E_HOMO", b.homo * (1 + jitter(rng)));
      put(m.get(), "E_LUMO", b.lumo * (1 + jitter(rng)));
      put(m.get(), "CPKAREA", b.area * (1 + jitter(rng)));
      put(m.get(), "CPKVOLUME", b.volume * (1 + jitter(rng)));
      // Jitter is added here, not multiplied, because some base values lie near zero: ethanol's
      // -0.1 would otherwise move by only 0.001.
      put(m.get(), "LOGP_GC", b.logp + jitter(rng));
      qv::sheet::RowMolecule row;
      row.record = m.get();
      row.name = std::string(b.name) + "_" + std::to_string(i);
      row.hasDipole = true;
      // The direct calls in sheet_recalc.cpp read this one component as the whole value of the
      // Dipole column.
      row.dipole[2] = b.dipole * (1 + jitter(rng));
      sheet.addMolecule(row);
      molecules.push_back(std::move(m));
    }
    // The order is fixed by sheet_recalc.cpp, which compares column c + 1 with its own value c and
    // reads the Boltzmann average from column 10.
    const char* columns[][2] = {
        {"E (kcal/mol)", "=@ENERGY*@HART2KCAL"},
        {"rel. E", "=(@ENERGY-@REF(1,@ENERGY))*@HART2KCAL"},
        {"E HOMO (eV)", "=@HOMO*@HART2EV"},
        {"E LUMO (eV)", "=@LUMO*@HART2EV"},
        {"Dipole", "=@DIPOLE"},
        {"Weight", "=@WEIGHT"},
        {"CPK Area", "=@CPKAREA"},
        {"CPK Volume", "=@CPKVOLUME"},
        {"LogP (Ghose-Crippen)", "=@PROP(LogP_GC)"},
        {"Boltzmann", "=@BOLTZDIST(298.15)"},
    };
    for (auto& c : columns) sheet.addColumn(c[0], c[1]);
    // Added after the molecules and in this order, since sheet_recalc.cpp reads Totals from row n
    // + 1 = 1001 and Averages from row n + 2 = 1002.
    sheet.addCustomRow("Totals", "=@SUM");
    sheet.addCustomRow("Averages", "=@AVG");
  }
  ~BenchSheet() {
    // Releases what each record holds; the record itself goes afterwards, when the vector is
    // destroyed.
    for (auto& m : molecules) qv::molecule::freeMoleculeData(m.get());
  }
};

}  // namespace sheetbench
