// The unit tables: family sizes, linking at start-up, the stored conventions and telling rows.
#include <gtest/gtest.h>

#include <cmath>

#include "qv/builder/units.h"

using qv::molecule::FragmentAtom;

using namespace qv::builder;

namespace {

// One family of units as the test expects it: a table of records whose atoms and links lie end to
// end in two flat arrays. The totals pin the table sizes, so adding or removing a unit means
// changing them here too.
struct Family {
  const char* name;
  const FragmentInfo* info;
  int records;
  const FragmentAtom* atoms;
  const FragmentLink* links;
  int atomTotal, linkTotal;
};

// Each record count is the number of units plus one, because record 0 is an empty entry and units
// are numbered from 1.
const Family kFamilies[] = {
    {"sybyl", sybylInfo, kSybylUnits + 1, sybylCoords, sybylLinks, 104, 71},
    {"group", groupInfo, kGroupUnits + 1, groupCoords, groupLinks, 73, 58},
    {"ring", ringInfo, kRingUnits + 1, ringCoords, ringLinks, 313, 331},
    {"ligand", ligandInfo, kLigandUnits + 1, ligandCoords, ligandLinks, 83, 90},
    {"hybrid", hybridInfo, kHybridUnits + 1, hybridCoords, hybridLinks, 57, 45},
};

double dist(const FragmentAtom& a, const FragmentAtom& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(BuildingUnits, FamiliesAreLinkedInOrderAndHoldTheirConventions) {
  for (const Family& f : kFamilies) {
    int atoms = 0, links = 0;
    EXPECT_EQ(f.info[0].atomCount, 0) << f.name;
    for (int n = 0; n < f.records; ++n) {
      const FragmentInfo& r = f.info[n];
      // The running sums are the offsets start-up linking must produce: a record's atoms begin
      // where those of all earlier records end.
      EXPECT_EQ(r.atoms, f.atoms + atoms) << f.name << n;
      EXPECT_EQ(r.links, f.links + links) << f.name << n;
      atoms += r.atomCount;
      links += r.linkCount;
      // The counts are added before this skip, so one-atom placeholders still shift the later
      // offsets. They have no separate partner, and the checks below cannot apply to them.
      if (n == 0 || r.atomCount < 2) continue;
      for (int k = 0; k < r.linkCount; ++k) {
        // Link ends index the unit's own atoms, not the family's flat array.
        EXPECT_LT(r.links[k].first, r.atomCount) << f.name << n;
        EXPECT_LT(r.links[k].second, r.atomCount) << f.name << n;
      }
      // The attachment is a free valence bonded to the partner. Ring units of one name share the
      // first one's coordinates; the others, but for the phenanthryls, hold the attachment at the
      // origin and the partner on +z.
      const FragmentAtom& at = r.atoms[r.attachment];
      const FragmentAtom& pa = r.atoms[r.partner];
      EXPECT_EQ(at.atomicNumber, 0) << f.name << n;
      bool bonded = false;
      // A link may name the two atoms in either order, so both are tried.
      for (int k = 0; k < r.linkCount; ++k)
        bonded |= (r.links[k].first == r.attachment && r.links[k].second == r.partner) ||
                  (r.links[k].second == r.attachment && r.links[k].first == r.partner);
      EXPECT_TRUE(bonded) << f.name << n;
      const bool phenanthryl = f.info == ringInfo && n >= 13;
      // A non-zero attachment marks a ring unit that borrows another's coordinates, so its
      // position is not checked. Of the phenanthryls in the sites table below, 13 to 17, only 13
      // has attachment 0 and reaches the planarity check.
      const bool shared = f.info == ringInfo && r.attachment != 0;
      if (shared) continue;
      if (!phenanthryl) {
        EXPECT_NEAR(dist(at, {0, 0, 0, 0, 0}), 0, 1e-5) << f.name << n;
        EXPECT_NEAR(pa.x, 0, 1e-5) << f.name << n;
        EXPECT_NEAR(pa.y, 0, 1e-5) << f.name << n;
        EXPECT_GT(pa.z, 0.5) << f.name << n;
      } else {
        for (int k = 0; k < r.atomCount; ++k) EXPECT_NEAR(r.atoms[k].y, 0, 0.05) << "planar in x-z " << n;
      }
    }
    EXPECT_EQ(atoms, f.atomTotal) << f.name;
    EXPECT_EQ(links, f.linkTotal) << f.name;
  }
}

TEST(BuildingUnits, TellingRows) {
  struct Row {
    const FragmentInfo* unit;
    // z is the atomic number here; the z coordinate is zc.
    int record, z, code;
    double x, y, zc;
  };
  // The first unit is a tetrahedral centre 1.09 up the axis. Its three open valences sit a third
  // of that higher, at 1.4533, and 1.0277 off the axis, 120 degrees apart, which again makes each
  // 1.09 long.
  const Row rows[] = {
      {&sybylInfo[1], 0, 0, 1, 0, 0, 0},          {&sybylInfo[1], 1, 6, 4, 0, 0, 1.09},
      {&sybylInfo[1], 2, 0, 1, 1.0277, 0, 1.4533}, {&sybylInfo[1], 3, 0, 1, -0.5138, -0.8900, 1.4533},
      {&sybylInfo[1], 4, 0, 1, -0.5138, 0.8900, 1.4533},
      {&hybridInfo[10], 2, 0, 1, 0.8660, 0, 1.5},
      {&hybridInfo[10], 3, 0, 1, -0.8660, 0, 1.5}, {&hybridInfo[10], 4, 0, 1, 0, 1.0, 1.0},
      {&hybridInfo[10], 5, 0, 1, 0, -1.0, 1.0},
  };
  for (const Row& r : rows) {
    const FragmentAtom& a = r.unit->atoms[r.record];
    EXPECT_EQ(a.atomicNumber, r.z);
    EXPECT_EQ(a.hybrid, r.code);
    EXPECT_NEAR(a.x, r.x, 1e-4);
    EXPECT_NEAR(a.y, r.y, 1e-4);
    EXPECT_NEAR(a.z, r.zc, 1e-4);
  }
  // Attachment and partner of the units that share one coordinate set.
  const int sites[][3] = {{5, 12, 1}, {8, 0, 1}, {9, 2, 3}, {12, 13, 8}, {13, 0, 1}, {14, 2, 3}, {15, 13, 8}, {16, 11, 4}, {17, 9, 6}};
  // Each row holds the ring unit's number, its attachment and its partner.
  for (const auto& s : sites) {
    EXPECT_EQ(ringInfo[s[0]].attachment, s[1]) << s[0];
    EXPECT_EQ(ringInfo[s[0]].partner, s[2]) << s[0];
  }
  // These attachments are not atom 0 either, but only ring units are excused above, so they must
  // still lie at the origin.
  EXPECT_EQ(groupInfo[4].attachment, 4);
  EXPECT_EQ(groupInfo[5].attachment, 5);
  EXPECT_EQ(hybridInfo[9].attachment, 2);
  EXPECT_EQ(hybridInfo[11].attachment, 4);
  // Placeholders: one atom with a self-link of type 0.
  for (const FragmentInfo* p : {&ringInfo[6], &ligandInfo[7]}) {
    EXPECT_EQ(p->atomCount, 1);
    EXPECT_EQ(p->links[0].first, p->links[0].second);
    EXPECT_EQ(p->links[0].type, 0);
  }
  // The Sybyl units keep their other valences at the X-H distance of the centre.
  for (int n = 1; n <= kSybylUnits; ++n) {
    const FragmentInfo& r = sybylInfo[n];
    // Atom 0 is the attachment at the origin and atom 1 the centre on +z, so the centre's z is
    // itself the bond length that the valences from index 2 on must match.
    for (int k = 2; k < r.atomCount; ++k) EXPECT_NEAR(dist(r.atoms[k], r.atoms[1]), r.atoms[1].z, 1e-5) << sybylUnitMnemonic(n);
  }
  EXPECT_STREQ(sybylUnitMnemonic(19), "N.pl3");
}

}  // namespace
