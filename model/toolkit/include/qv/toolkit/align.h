// Rigid-body alignment of matched atom sets: both sets are put into a canonical frame from their
// first three atoms, then the moving set is fitted onto the reference over three angles and three
// translations: the closed-form least-squares fit, polished by Newton steps with a line search.
// And the point-group check of a molecule.
#pragma once

#include "qv/toolkit/cmol.h"

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::toolkit {

struct matchInfo_ {
  int count;
  double* reference;
  double* moving;
  double* work;
};

struct alignMap_ {
  double centring[3];
  double frameAngles[3];
  double fittedAngles[3];
  double fittedTranslation[3];
  double score;  // sqrt(sum of squared distances) / n
  double gradientNorm;
  double stepLength;
};

// The transformation p -> Rx(a) Ry(b) Rz(c) p + t as a 4 by 4 matrix (rows), and its use.
void Trans4(double m[16], const double angles[3], const double translation[3]);
void Trans4x3(const double m[16], const double in[3], double out[3]);

void align_mol(double* points, int n, alignMap_* map);
// F = sum |reference - mapped moving|^2 / 2; mode 1 adds the gradient, 2 or more the Hessian.
void calcFGH(int n, const double* x, double* F, double* g, double* H, int mode, int* status,
             matchInfo_* info);
void mvX(int n, double* x, const double* x0, double alpha, const double* p);
double calcGdir(int n, const double* g, const double* p);
double doSuperR_T(matchInfo_* info, alignMap_* map);
void doAlign(double m[16], const alignMap_* map);
int alignMapStart(C_mol* reference, const int* codes, double* matrix, matchInfo_* info, alignMap_* map);
double alignMapMol(C_mol* moving, const int* indexMap, int length, double* matrix, matchInfo_* info,
                   alignMap_* map);
void alignMapEnd(matchInfo_* info, alignMap_* map);
double alignMapMols(C_mol* reference, C_mol* moving, const int* indexMap, double* referenceMatrix,
                    double* movingMatrix);
void freeMatchInfo(matchInfo_* info);

// Sets the molecule's point group ("--" without atoms, "C1" above maxAtoms when limited), found
// within the tolerance (the preferences "stolerance" and "maxsymatoms").
int checkSymmetry(molecule::MoleculeRecord* molecule, int limited, double tolerance = 0.08, int maxAtoms = 100);

}  // namespace qv::toolkit
