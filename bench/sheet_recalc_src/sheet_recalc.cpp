// One full recalculation of a 1,000-molecule sheet of ten columns with Totals and Averages rows,
// headless on one thread, beside the same 10,000 molecule values computed by direct calls.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"
#include "qv/sheet/sheet.h"

using qv::molecule::MoleculeRecord;

namespace {

void put(MoleculeRecord* m, const char* name, double value) {
  auto* v = static_cast<double*>(std::malloc(sizeof(double)));
  *v = value;
  qv::documents::propDeclareValue(qv::documents::molProps(m), name, 1, 1, v);
}

double number(MoleculeRecord* m, const char* name) {
  const double* v = qv::documents::propGetValue(*qv::documents::molProps(m), name, 1, 1);
  return v ? *v : NAN;
}

struct Base {
  const char* name;
  int atoms[9];
  double energy, homo, lumo, dipole, area, volume, logp;
};
// The six of the end-to-end list, with values of their size.
const Base kBase[] = {
    {"water", {8, 1, 1}, -75.585, -0.5, 0.2, 2.4, 38.0, 19.0, -0.7},
    {"methanol", {6, 8, 1, 1, 1, 1}, -114.398, -0.45, 0.22, 2.2, 56.0, 36.0, -0.4},
    {"ethanol", {6, 6, 8, 1, 1, 1, 1, 1, 1}, -153.22, -0.44, 0.23, 2.0, 73.0, 53.0, -0.1},
    {"formaldehyde", {6, 8, 1, 1}, -113.22, -0.43, 0.12, 2.7, 47.0, 29.0, 0.3},
    {"ammonia", {7, 1, 1, 1}, -55.87, -0.42, 0.26, 1.8, 40.0, 21.0, -1.0},
    {"acetic acid", {6, 6, 8, 8, 1, 1, 1, 1}, -226.53, -0.47, 0.15, 1.7, 77.0, 55.0, -0.2},
};

}  // namespace

int main() {
  qv::documents::InstallPropertyReleaseHooks();
  const int n = 1000;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  std::vector<std::unique_ptr<MoleculeRecord>> molecules;
  qv::sheet::Sheet sheet;
  for (int i = 0; i < n; ++i) {
    const Base& b = kBase[i % 6];
    auto m = std::make_unique<MoleculeRecord>();
    std::memset(m.get(), 0, sizeof(MoleculeRecord));
    qv::molecule::initMolecule(m.get(), 1);
    for (int k = 0; k < 9 && b.atoms[k]; ++k) qv::molecule::insertAtom(m.get(), nullptr, b.atoms[k], 4, 0, k, 0, 0);
    qv::molecule::NewEnergy(m.get())->energy = b.energy * (1 + 1e-4 * jitter(rng));
    put(m.get(), "E_HOMO", b.homo * (1 + jitter(rng)));
    put(m.get(), "E_LUMO", b.lumo * (1 + jitter(rng)));
    put(m.get(), "CPKAREA", b.area * (1 + jitter(rng)));
    put(m.get(), "CPKVOLUME", b.volume * (1 + jitter(rng)));
    put(m.get(), "LOGP_GC", b.logp + jitter(rng));
    qv::sheet::RowMolecule row;
    row.record = m.get();
    row.name = std::string(b.name) + "_" + std::to_string(i);
    row.hasDipole = true;
    row.dipole[2] = b.dipole * (1 + jitter(rng));
    sheet.addMolecule(row);
    molecules.push_back(std::move(m));
  }
  const char* columns[][2] = {
      {"E (kcal/mol)", "=@ENERGY*@HART2KCAL"},
      {"rel. E", "=(@ENERGY-@REF(1,@ENERGY))*@HART2KCAL"},
      {"E HOMO (eV)", "=@HOMO*@HART2EV"},
      {"E LUMO (eV)", "=@LUMO*@HART2EV"},
      {"Dipole", "=@DIPOLE"},
      {"Weight", "=@WEIGHT"},
      {"CPK Area", "=@CPKAREA"},
      {"CPK Volume", "=@CPKVOLUME"},
      {"LogP", "=@PROP(LogP_GC)"},
      {"Boltzmann", "=@BOLTZDIST(298.15)"},
  };
  for (auto& c : columns) sheet.addColumn(c[0], c[1]);
  sheet.addCustomRow("Totals", "=@SUM");
  sheet.addCustomRow("Averages", "=@AVG");

  auto t0 = std::chrono::steady_clock::now();
  sheet.recalculateAll();
  const double formulas = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // The same molecule values by direct calls.
  t0 = std::chrono::steady_clock::now();
  std::vector<double> values(static_cast<size_t>(n) * 10);
  const double first = qv::molecule::GetMolEnergy(molecules[0].get(), 0);
  double lowest = 2147483647.0;
  for (auto& m : molecules) lowest = std::min(lowest, qv::molecule::GetMolEnergy(m.get(), 0) * 2625.5);
  const double factor = 1000 / (298.15 * 8.31504041816);
  double total = 0;
  for (auto& m : molecules) total += std::exp(factor * (lowest - qv::molecule::GetMolEnergy(m.get(), 0) * 2625.5));
  for (int i = 0; i < n; ++i) {
    MoleculeRecord* m = molecules[static_cast<size_t>(i)].get();
    const double e = qv::molecule::GetMolEnergy(m, 0);
    double* v = &values[static_cast<size_t>(i) * 10];
    v[0] = e * 627.51;
    v[1] = (e - first) * 627.51;
    v[2] = number(m, "E_HOMO") * 27.212;
    v[3] = number(m, "E_LUMO") * 27.212;
    v[4] = sheet.moleculeAt(i + 1)->dipole[2];
    v[5] = qv::molecule::MolecularWeight(m);
    v[6] = number(m, "CPKAREA");
    v[7] = number(m, "CPKVOLUME");
    v[8] = number(m, "LOGP_GC");
    v[9] = std::exp(factor * (lowest - e * 2625.5)) / total;
  }
  const double direct = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The same values printed as cells show them, for a comparison that includes the texts.
  t0 = std::chrono::steady_clock::now();
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (double v : values) texts.push_back(qv::sheet::printNumber(v));
  const double printing = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int agree = 0;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 10; ++c)
      agree += sheet.cell(i + 1, c + 1).value == qv::sheet::printNumber(values[static_cast<size_t>(i) * 10 + static_cast<size_t>(c)]);
  std::printf("sheet recalculation (1000 x 10 + Totals, Averages): %.4f s\n", formulas);
  std::printf("direct calls (10000 values):                        %.4f s\n", direct);
  std::printf("direct calls and their printed texts:                %.4f s\n", direct + printing);
  std::printf("ratio: %.1f (%.1f with the texts)   values agreeing at nine digits: %d of 10000\n", formulas / direct,
              formulas / (direct + printing), agree);
  std::printf("Totals E (kcal/mol): %s   Averages Boltzmann: %s\n", sheet.cell(n + 1, 1).value.c_str(),
              sheet.cell(n + 2, 10).value.c_str());
  for (auto& m : molecules) qv::molecule::freeMoleculeData(m.get());
  return 0;
}
