// The chemistry toolkit's own flat molecule, C_mol: atoms, bonds, rings, constraints and reaction
// arrows in plain arrays with 0-based indices. The application converts a structure into one
// (createCMol), calls the C_ operations and frees it. Main thread only: the message buffer and
// the scratch-block table are process-wide.
#pragma once

#include <cstddef>

namespace qv::molecule {
struct StructureRecord;
}

namespace qv::toolkit {

inline constexpr int kToolkitFailure = -10;

struct C_atom {
  int atomicNumber;
  int frozen;
  int rs;  // 0 none, 1 R, 2 S
  char* label;
  double x, y, z;
};

// A bond whose two atoms are equal is an empty slot that every operation ignores.
struct C_bond {
  int a, b;
  int folds;
  int type;  // 0 zero order, 1 single, 2 double, 3 triple, 4 quadruple, 5 one and a half
};

struct C_bondlink {
  C_bond* bond;
  C_bondlink* next;
};

struct C_ring {
  int* atoms;
  int size;
  int folds;
  C_ring* partner;
};

struct C_constraint {
  int a, b, c, d;  // -1 where absent
  double value;
  double value2;
};

// One reaction arrow: the order of bond a-b falls by one, that of c-d rises by one.
struct C_transition {
  int a, b, c, d;
};

struct C_mol {
  char* name;
  C_atom* atoms;
  int atomCount;
  C_bond** bonds;
  int bondCount;
  C_bondlink** bondlinks;  // per atom; null until built
  C_ring** rings;
  int ringCount;
  C_bond** selectedBonds;
  int selectedBondCount;
  C_ring** selectedRings;
  int selectedRingCount;
  C_constraint* constraints;
  int constraintCount;
  C_transition* transitions;
  int transitionCount;
};

// ---- life cycle ---------------------------------------------------------------------------------
C_mol* createMol();
void cleanMol(C_mol* mol);
void freeMol(C_mol* mol);
C_mol* C_createMolecule(int atomCount, int bondCount, int constraintCount, int transitionCount);
void C_freeMolecule(C_mol* mol);
void* C_startAlloc(void* p);
void* C_endAlloc(void* p);

// ---- get and set ----------------------------------------------------------------------------------
int C_getName(const C_mol* mol, const char** name);
int C_setName(C_mol* mol, const char* name);
int C_getAtom(const C_mol* mol, int index, int* element, int* frozen, const char** label, double* x,
              double* y, double* z);
int C_setAtom(C_mol* mol, int index, int element, int frozen, const char* label, double x, double y,
              double z);
int C_getBond(const C_mol* mol, int index, int* a, int* b, int* type);
int C_setBond(C_mol* mol, int index, int a, int b, int type);
int C_getConstraint(const C_mol* mol, int index, int* a, int* b, int* c, int* d, double* value,
                    double* value2);
int C_setConstraint(C_mol* mol, int index, int a, int b, int c, int d, double value, double value2);
int C_getTransition(const C_mol* mol, int index, int* a, int* b, int* c, int* d);
int C_setTransition(C_mol* mol, int index, int a, int b, int c, int d);

// ---- atoms and bonds ------------------------------------------------------------------------------
void initAtom(C_atom* atom);
void freeAtom(C_atom* atom);
int addAtom(C_mol* mol, double x, double y, double z, int element);
void initBond(C_bond* bond);
void freeBond(C_bond* bond);
int addBond(C_mol* mol, int a, int b, int type);
int removeBond(C_mol* mol, int index);
C_bond* getBond(const C_mol* mol, int a, int b);
int getBondNumber(const C_mol* mol, int a, int b);
int getBondAdjAtom(const C_mol* mol, const C_bond* bond, int atom);
int createBondlink(C_mol* mol);
void freeBondlink(C_mol* mol);
inline bool emptySlot(const C_bond* b) { return !b || b->a == b->b; }
inline int otherAtom(const C_bond* b, int atom) { return b->a == atom ? b->b : b->a; }

// ---- messages --------------------------------------------------------------------------------------
inline constexpr std::size_t kToolkitOutputSize = 1024;
// Toolkit messages go to standard output, the application's message output.
void printQV(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printQVWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printQVError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* C_getOutput();
void C_setOutput(const char* text);
void C_flushOutput();

// ---- scratch blocks ---------------------------------------------------------------------------------
inline constexpr int kMaxScratchBlocks = 1000;
void* staticMalloc(void* previous, std::size_t size);
void staticFree();
int staticBlockCount();

// ---- conversion ---------------------------------------------------------------------------------------
// The structure of a molecule as a toolkit molecule; null on any failure (the beep sounds when
// no molecule can be made).
C_mol* createCMol(molecule::StructureRecord* structure);

}  // namespace qv::toolkit
