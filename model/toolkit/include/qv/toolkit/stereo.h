// The toolkit's geometric measures, ring perception, substituent ranking (priority classes in
// the manner of the sequence rules, explored sphere by sphere) and R/S labels, with the
// application's labelling and chirality toggle.
#pragma once

#include "qv/toolkit/cmol.h"

namespace qv::molecule {
struct MoleculeRecord;
struct CenterRecord;
}  // namespace qv::molecule

namespace qv::toolkit {

inline constexpr int kRSNone = 0, kRSR = 1, kRSS = 2;
// Above this many atoms the application labels nothing.
inline constexpr int kMaxChiralityAtoms = 250;

struct AtomList {
  int* atoms;
  int rank;
  int count;
};
AtomList* createAtomList(int count, int rank);
void freeAtomList(AtomList* list);

void calcVector(const C_atom* atom, double out[3]);
double calcDist(const C_atom* a, const C_atom* b);
double calcAngle(const C_atom* a, const C_atom* b, const C_atom* c);
double calcDihedral(const C_atom* a, const C_atom* b, const C_atom* c, const C_atom* d);
void calcCenter(C_atom* atoms, int n, double out[3]);
int calcChirality(const C_atom* centre, const C_atom* a, const C_atom* b, const C_atom* c, const C_atom* d);
int calcIsomerism(const C_atom* a, const C_atom* b, const C_atom* c, const C_atom* d);

int createRings(C_mol* mol);
void freeRings(C_mol* mol);
C_ring* getRing(const C_mol* mol, int atom);
C_ring* bondInRing(C_mol* mol, const C_bond* bond);
C_ring* atomInRing(C_mol* mol, int atom);
int inRing(const C_ring* ring, int atom);
int checkRing(const C_mol* mol, const C_ring* ring);

int cmpAtomList(const C_mol* mol, const AtomList* a, const AtomList* b);
// Orders the roots from the highest priority down; the number of distinct classes.
int cmpAtoms(C_mol* mol, int* roots, int count, int centre);

int getRS(C_mol* mol, int atom, int mode);
int createRS(C_mol* mol, int mode);
int mirrorRS(C_mol* mol);
int C_getRS(C_mol* mol, int* labels);
int C_mirrorRS(C_mol* mol, double* coordinates);

// The application side: labels into each atom's chirality (0 above 250 atoms), and the inversion
// of a labelled centre by exchanging two branches outside rings.
int checkChirality(molecule::MoleculeRecord* molecule);
int ToggleChirality(molecule::MoleculeRecord* molecule, molecule::CenterRecord* centre);

}  // namespace qv::toolkit
