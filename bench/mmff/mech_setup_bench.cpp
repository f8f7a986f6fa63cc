// Set-up and minimisation of mechanics decks inside one process: the part of a qv_mechanics OPT
// job that RDKit's force-field set-up and Minimize correspond to (bench/mmff_vs_rdkit --minimise).
// Timed: the deck read from memory, its checks, the typing and parameters (a fresh force field per
// deck, so the parameter tables are loaded again each time, as each job does) and the
// minimiser. Not timed: the process start, the output and the result files.
//
//   QUOR_EXEC=ROOT/SharedSupport qv_mech_setup_bench [--repeat N] DECK...
//
// One line per deck: its path, the CPU seconds (the median of N runs, 3 unless given) and the
// final energy (kcal/mol). The deck runs with a single job's base keywords.
#include "qv/common/messages.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mmdriver/mm_entry.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/mechapp/mechanics_app.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_sanity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One set-up and minimisation of the deck text: CPU seconds, and the energy through *energy
// (NaN when the deck or the run failed).
double runOnce(const std::string& text, double* energy) {
  *energy = std::nan("");
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (in == nullptr) return 0;
  const double t0 = cpuSeconds();
  qv::mmdriver::MmffServices field;
  qv::mechapp::MechDeck deck = qv::mechapp::readMechDeck(in, qv::mechapp::kDeckBaseKeywords);
  qv::mm::MmMoleculePtr mol(deck.mol);
  std::int32_t status = deck.status;
  if (status == 0 && mol) {
    field.setDeckChargeLine(deck.chargeLine);
    status = qv::mm::checkMmSanity(mol.get());
    if (status == 0) status = qv::mmdriver::startMmMinimize2(field, mol.get(), 0);
    if (status == 0) status = qv::mmdriver::doMinimize(field, mol.get());
  }
  const double t1 = cpuSeconds();
  std::fclose(in);
  if ((status == 0 || status == 20) && mol) *energy = mol->currentEnergy;
  return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::string> decks;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else
      decks.emplace_back(argv[i]);
  }
  if (decks.empty()) {
    std::fprintf(stderr, "usage: qv_mech_setup_bench [--repeat N] DECK...\n");
    return 2;
  }
  qv::common::activeRun().output.sink = nullptr;
  for (const std::string& path : decks) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    const std::string text = s.str();
    std::vector<double> times;
    double energy = 0;
    for (int r = 0; r < repeat; ++r) times.push_back(runOnce(text, &energy));
    std::sort(times.begin(), times.end());
    std::printf("%s %.6f %.6f\n", path.c_str(), times[times.size() / 2], energy);
  }
  return 0;
}
