// Stereocentres, the ranking of an atom's neighbours by their surroundings, pyramidal centres,
// mirror images, the inversion of one centre and the ideal places of missing substituents.
#pragma once

#include <vector>

#include "conf_job.h"

namespace qv::conformers {

// Ranks ligand atoms by their surroundings, sphere by sphere (atomic numbers, bonds counted twice
// per order, three times when aromatic), in the manner of the CIP digraph. Reorders the ligands
// from highest to lowest and returns the number of distinct ranks. The atoms of excludedPairs
// and the centre (-1 for none) are never entered.
int rankNeighbours(const ConfJob& job, std::vector<int>& ligands, const std::vector<int>& excludedPairs,
                   int centre);

// 1 when (d - centre) . ((b - a) x (c - a)) > 0, -1 when below 0, 0 when 0.
int chiralVolumeSign(const double* centre, const double* a, const double* b, const double* c,
                     const double* d);
// Chirality mark of a four-coordinate atom: 1 or 2 by the sign of its neighbours in bond order,
// 0 otherwise; with mode 2 only when its four neighbours rank apart.
int atomChirality(const ConfJob& job, int atom, int mode);
// Sets every atom's chirality mark.
void assignChirality(ConfJob& job, int mode);

// A three-coordinate atom whose bond angles sum to 5 degrees or more below 360.
struct PyramidalCentre {
  int a = -1, b = -1, centre = -1, c = -1;
};
std::vector<PyramidalCentre> findPyramidalCentres(const ConfJob& job);

// A three-coordinate nitrogen that inverts at room temperature: which side its pyramid points to
// is a conformation, not a configuration, and no bond rotation changes it. Pyramidal in the job's
// geometry, no neighbour with a multiple bond (amides, anilines, enamines, sulfonamides), outside
// rings its three neighbours ranked apart (with two alike the inversion is only a relabelling, NH2
// and NMe2 among them), not in a three-ring and not a bridgehead (all three bonds in rings).
struct NitrogenInversion {
  int centre = -1;
  int terminal = -1;  // a neighbour with no other bond, or -1
  int others[3] = {-1, -1, -1};
};
std::vector<NitrogenInversion> invertibleNitrogens(const ConfJob& job);
// Turns the pyramid over in xyz (3 per atom): the terminal neighbour (the hydrogen of a secondary
// amine) mirrored through the plane of the centre and the other two, which keeps every bond length
// and angle; without one the centre mirrored through the plane of its neighbours.
void invertNitrogen(std::vector<double>& xyz, const NitrogenInversion& inversion);

// Negates every x coordinate and swaps the chirality marks 1 and 2.
void mirrorMolecule(ConfJob& job);
// Exchanges two substituents of a four-coordinate atom by a half turn about their bisector; 1,
// or 0 when every pair of branches holds another neighbour (a centre inside a ring system).
int invertStereocentre(ConfJob& job, int atom);

// Ideal places (1.09 A) of the missing substituents of a tetrahedral centre: positions[0 ..
// known-1] hold the known neighbours, the next `wanted` receive new ones. 1 when two known
// neighbours point in opposite directions, else 0.
int placeSubstituents(const double centre[3], int known, int wanted, double positions[4][3]);

}  // namespace qv::conformers
