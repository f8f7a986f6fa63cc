// The geometry of reaction arrows: where an arrow leaves or reaches an atom, a bond or the gap
// between two atoms (bent so it never runs along a bond), and the curve and head the viewer draws.
#pragma once

#include <array>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

using Vec3 = std::array<double, 3>;

// Each gives the connection direction for the unit direction towards the other end; 1 when a
// sideways direction had to be made up.
int GetCenterConnection(const CenterRecord* atom, const Vec3& direction, Vec3& out);
int GetLinkConnection(const CenterRecord* atom1, const CenterRecord* atom2, const Vec3& direction, Vec3& out);
int GetGapConnection(const CenterRecord* atom1, const CenterRecord* atom2, const Vec3& direction, Vec3& out);

struct TransitionArrowGeometry {
  const TransitionRecord* transition;
  unsigned char colour[3];       // (160, 160, 0) marked, (50, 50, 200) otherwise
  std::vector<Vec3> curve;       // 21 points of the Hermite curve
  Vec3 headPosition, headDirection;  // the cone's tip and the direction it points along
};
// The arrows of the molecule the viewer draws: its complete ones, in list order.
std::vector<TransitionArrowGeometry> transitionArrows(const MoleculeRecord* molecule);
// The 13 rim points of an arrow head in its own frame (tip at the origin, base at z = 0.2).
std::vector<Vec3> arrowHeadRim();

}  // namespace qv::molecule
