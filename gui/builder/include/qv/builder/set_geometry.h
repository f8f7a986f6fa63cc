// Setting a distance, angle or dihedral between atoms and points to a typed value: one side moves
// rigidly (the last object's side of its bond, or whole fragments); a change that would move the
// fixed objects too is refused. Results: 0 changed, -1 refused, 1 kinds not supported, 3 a
// constraint was made instead.
#pragma once

#include "qv/molecule/molecule.h"

namespace qv::builder {

// Object kinds of the setters and measurements.
inline constexpr int kObjectAtom = 1, kObjectPoint = 2, kObjectCorner = 4, kObjectBond = 8, kObjectPlane = 128;

int setDistance(molecule::MoleculeRecord* molecule, int kind1, void* object1, int kind2, void* object2, double target);
int setAtomAtomDistance(molecule::MoleculeRecord* molecule, molecule::CenterRecord* atom1, molecule::CenterRecord* atom2, double target, int saveUndo);
// axis: the shared rotation axis (zero: found here and left in it).
int setAngle(molecule::MoleculeRecord* molecule, int kind1, void* first, int kind2, void* vertex, int kind3, void* third,
             double target, double axis[3]);
int setAtomPointPointAngle(molecule::MoleculeRecord* molecule, molecule::CenterRecord* first, molecule::PointRecord* vertex, molecule::PointRecord* third, double target,
                           double axis[3]);
int setPointPointPointAngle(molecule::MoleculeRecord* molecule, molecule::PointRecord* first, molecule::PointRecord* vertex, molecule::PointRecord* third, double target,
                            double axis[3]);
int setDihedral(molecule::MoleculeRecord* molecule, int kind1, void* object1, int kind2, void* object2, int kind3, void* object3,
                int kind4, void* object4, double target);
int setAXXADihedral(molecule::MoleculeRecord* molecule, molecule::CenterRecord* atom1, int kind2, void* object2, int kind3, void* object3,
                    molecule::CenterRecord* atom4, double target);
// Normalises v in place; out gets a unit vector perpendicular to it.
void formAltRotateVector(double v[3], double out[3]);

}  // namespace qv::builder
