// Seconds of the SMILES reader's 3D build (the stereo and clash relaxations included) on a knotted
// input the relaxation cannot untangle and on drug-sized and large molecules; each the best of
// five builds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "qv/formats/smiles.h"

using qv::formats::CSmilesReader;
using qv::formats::MolList;

int main() {
  const struct {
    const char* name;
    const char* smiles;
  } cases[] = {
      {"knot (131 atoms)", "c1sccccNCC[F]1cccc[c@@H]1/CNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNccccccn11nc1ccc1c1"},
      {"dexamethasone", "C[C@]12C[C@H](O)[C@@]3(F)[C@@H](CCC4=CC(=O)C=C[C@@]43C)[C@@H]1C[C@@H](C)[C@]2(O)C(=O)CO"},
      {"rifampicin", "CO[C@H]1/C=C/O[C@@]2(C)Oc3c(C)c(O)c4c(O)c(c(/C=N/N5CCN(C)CC5)c(O)c4c3C2=O)NC(=O)/C(C)=C\\C=C\\"
                     "[C@H](C)[C@H](O)[C@@H](C)[C@@H](O)[C@@H](C)[C@H](OC(C)=O)[C@@H]1C"},
      {"paclitaxel", "CC(=O)O[C@@H]1C(=O)[C@]2(C)[C@@H](O)C[C@H]3OC[C@@]3(OC(C)=O)[C@H]2[C@H](OC(=O)c2ccccc2)[C@]2(O)C"
                     "[C@H](OC(=O)[C@H](O)[C@@H](NC(=O)c3ccccc3)c3ccccc3)C(C)=C1C2(C)C"},
      {"rapamycin", "CO[C@@H]1C[C@H](C[C@@H](C)[C@@H]2CC(=O)[C@H](C)/C=C(\\C)[C@@H](O)[C@@H](OC)C(=O)[C@H](C)C[C@H](C)"
                    "/C=C/C=C/C=C(\\C)[C@H](C[C@@H]3CC[C@@H](C)[C@@](O)(O3)C(=O)C(=O)N3CCCC[C@H]3C(=O)O2)OC)CC[C@H]1O"},
  };
  for (const auto& c : cases) {
    // Other load on the machine can only lengthen a build, so the smallest of the five times is
    // the nearest to the real cost.
    double best = 1e9;
    int atoms = 0;
    for (int k = 0; k < 5; ++k) {
      // A new list and reader for each build keep one build's results out of the next. Both are
      // constructed before the clock starts and destroyed after it is read, so only list.Add() and
      // the read itself are timed.
      MolList list;
      CSmilesReader r;
      std::string err;
      int pos = 0;
      const auto t0 = std::chrono::steady_clock::now();
      r.GetFromSmiles(list.Add(), c.smiles, err, &pos);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      // A row that prints 0 atoms means the reader left no main structure; its time then covers a
      // failed read, not a 3D build.
      atoms = list[0]->mainStructure ? list[0]->mainStructure->centerCount : 0;
    }
    std::printf("%-18s %4d atoms %8.4f s\n", c.name, atoms, best);
  }
  return 0;
}
