// Conformer fold selection: which bonds a conformer search turns and which rings it flexes, in
// how many positions, and whether a systematic or a Monte Carlo search is cheaper; and the
// application's default folds made from that selection.
#pragma once

#include "qv/toolkit/cmol.h"

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::toolkit {

inline constexpr int kMethodSystematic = 1, kMethodMonteCarlo = 2;
inline constexpr long kMaxConformers = 1000000;

int molToBR(C_mol* mol, int* bondFolds, int* ringFolds);
int BRToMol(C_mol* mol, int* bondFolds, int* ringFolds);
int C_selectBR(C_mol* mol, int* bondFolds, int* ringFolds, int* method);
int C_getCyclesBR(C_mol* mol, int* bondFolds, int* ringFolds, int* method, long* cycles);
int C_getBondFold(C_mol* mol, int bond, int* folds);
int C_getRingFold(C_mol* mol, int atom, int* folds);
long getCycles(const C_mol* mol, int method);
long getCyclesBR(const C_mol* mol, int method);
int getMethodBR(const C_mol* mol);
int bondFold(const C_mol* mol, const C_bond* bond);
int isBondAmide(const C_mol* mol, const C_bond* bond);
int isBondLinear(const C_mol* mol, const C_bond* bond);
int isBondSymmetric(C_mol* mol, int atom, int from, int n, const int* bondFolds);
int isBondSelected(const C_mol* mol, int atom, int from, const int* bondFolds, char* visited);
int isRingRigid(const C_mol* mol, const C_ring* ring);
int isRingSmall(const C_mol* mol, const C_ring* ring);
int isRingLigand(const C_mol* mol, const C_ring* ring);
int isRingMulti(const C_mol* mol, const C_ring* ring);
int isBondLigand(const C_mol* mol, const C_bond* bond);
int isBondTerminal(const C_mol* mol, const C_bond* bond);
int isBondRigid(const C_mol* mol, const C_bond* bond);

// Replaces the molecule's folds by the default selection; the search method it suits
// ("SYSTEMATIC" or "MONTECARLO"), or null when none was selected.
const char* GetDefaultFolds(molecule::MoleculeRecord* molecule);

}  // namespace qv::toolkit
