// The builder's bond geometry: the moving side of a bond, turning and stretching it, moving a
// structure or an array of unit atoms so that a bond lies on +z and back, turning a new fragment
// onto a bond of the molecule, and staggering a freshly made bond.
#pragma once

#include "qv/molecule/molecule.h"

namespace qv::molecule {

// One atom of a building unit: element (0 for a free valence, dummy or ligand point), shape code
// and coordinates in angstrom.
struct FragmentAtom {
  int atomicNumber;
  int hybrid;
  float x, y, z;
};

// A move to the z axis: the point taken to the origin, then the turns about x and y (row-major,
// row vectors multiplied from the left).
struct ZAlignRec {
  double origin[3];
  double rotateX[16];
  double rotateY[16];
};

// Turns the listed atoms (null-terminated, the two bond atoms first) by degrees about the axis
// fixed -> moving, right-handed; the listed links get new drawing frames.
void rotateBond(CenterRecord* fixed, CenterRecord* moving, CenterRecord** atoms, LinkRecord** links,
                double degrees);
// Stretches the bond by distance (never below 0.5 A); a ring bond slides its whole fragment.
void translateBond(CenterRecord* fixed, CenterRecord* moving, CenterRecord** atoms, LinkRecord** links,
                   double distance);

void move2Zaxis(CenterRecord* a, CenterRecord* b, StructureRecord* structure, ZAlignRec* rec);
void unmove2Zaxis(StructureRecord* structure, ZAlignRec* rec);
void moveGroup2Zaxis(int i, int j, FragmentAtom* atoms, int n, ZAlignRec* rec);
void unmoveGroup2Zaxis(FragmentAtom* atoms, int n, ZAlignRec* rec);

// Turns the structure's last n atoms about c3 so that c3 -> c4 points along c2 -> c1.
void orientFragment(CenterRecord* c1, CenterRecord* c2, CenterRecord* c3, CenterRecord* c4, int n,
                    StructureRecord* structure);

// Builds the moving side of the bond (freeing the old lists): 0 the smaller side, 2 one side was
// the bond atom alone so the other was taken, 1 a ring bond (the whole fragment), -1 no link or
// no memory (lists null).
int createRotatableList(LinkRecord* link, StructureRecord* structure, CenterRecord*** atoms,
                        LinkRecord*** links);
// Ends a bond rotation: clears the bond's flag, frees both lists. Nothing when none is set.
void noBondRotate(CenterRecord*** atoms, LinkRecord*** links, LinkRecord** rotationBond);
// Turns a new bond into the staggered or planar form its atoms' shapes ask for (amides trans).
void staggerCenters(StructureRecord* structure, LinkRecord* link, CenterRecord*** atoms, LinkRecord*** links);
// Turns the moving side so that the dihedral a-b-c-d becomes target degrees.
void staggerAmideCenters(CenterRecord** atoms, LinkRecord** links, CenterRecord* a, CenterRecord* b,
                         CenterRecord* c, CenterRecord* d, double target);
// 1 with the unit vector from the link's other atom to atom; 0 (and the beep) when they coincide.
int GetPeerCoords(CenterRecord* atom, LinkRecord* link, double out[3]);

}  // namespace qv::molecule
