// One full recalculation of a 1,000-molecule sheet of ten columns with Totals and Averages rows,
// headless on one thread, beside the same 10,000 molecule values computed by direct calls.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"
#include "bench_sheet.h"
#include "qv/sheet/sheet.h"

using qv::molecule::MoleculeRecord;
using sheetbench::number;

int main() {
  sheetbench::BenchSheet bench;
  qv::sheet::Sheet& sheet = bench.sheet;
  auto& molecules = bench.molecules;
  const int n = sheetbench::BenchSheet::n;
  // Each timing is the best of a few runs: one run on a loaded machine says little.
  constexpr int kRuns = 7;
  double formulas = 1e30, direct = 1e30, printing = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    sheet.recalculateAll();
    formulas =
        std::min(formulas, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }

  // The same molecule values by direct calls.
  std::vector<double> values(static_cast<size_t>(n) * 10);
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const double first = qv::molecule::GetMolEnergy(molecules[0].get(), 0);
    double lowest = 2147483647.0;
    for (auto& m : molecules) lowest = std::min(lowest, qv::molecule::GetMolEnergy(m.get(), 0) * 2625.5);
    const double factor = 1000 / (298.15 * 8.31504041816);
    double total = 0;
    for (auto& m : molecules)
      total += std::exp(factor * (lowest - qv::molecule::GetMolEnergy(m.get(), 0) * 2625.5));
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
    direct = std::min(direct, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  // The same values printed as cells show them, for a comparison that includes the texts.
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (double v : values) texts.push_back(qv::sheet::printNumber(v));
    printing =
        std::min(printing, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  int agree = 0;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 10; ++c)
      agree += sheet.cell(i + 1, c + 1).value == qv::sheet::printNumber(values[static_cast<size_t>(i) * 10 + static_cast<size_t>(c)]);
  std::printf("best of %d runs each\n", kRuns);
  std::printf("sheet recalculation (1000 x 10 + Totals, Averages): %.4f s\n", formulas);
  std::printf("direct calls (10000 values):                        %.4f s\n", direct);
  std::printf("direct calls and their printed texts:                %.4f s\n", direct + printing);
  std::printf("ratio: %.1f (%.1f with the texts)   values agreeing at nine digits: %d of 10000\n", formulas / direct,
              formulas / (direct + printing), agree);
  std::printf("Totals E (kcal/mol): %s   Averages Boltzmann: %s\n", sheet.cell(n + 1, 1).value.c_str(),
              sheet.cell(n + 2, 10).value.c_str());

  // Columns that each name the two before them, under 100 molecules: the time should grow with
  // the columns, not by 7.5 with every four more.
  for (int columns : {33, 37, 60}) {
    qv::sheet::Sheet chain;
    for (int i = 1; i <= 100; ++i) {
      qv::sheet::RowMolecule m;
      m.name = "M" + std::to_string(i);
      chain.addMolecule(m);
    }
    chain.addColumn("C1", "=@ROW");
    chain.addColumn("C2", "=C1+1");
    for (int k = 3; k <= columns; ++k)
      chain.addColumn("C" + std::to_string(k), "=C" + std::to_string(k - 1) + "-C" + std::to_string(k - 2));
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      chain.recalculateAll();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%d chained columns, 100 rows: %.4f s\n", columns, best);
  }
  return 0;
}
