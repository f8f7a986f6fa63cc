// Measurements, typed values and the geometry setters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../../../model/molecule/src/geometry.h"
#include "../../../model/molecule/tests/fake_services.h"
#include "qv/builder/measure.h"
#include "qv/builder/units.h"
#include "qv/formats/mdl.h"
#include "qv/formats/stream.h"
#include "qv/molecule/lists.h"

using namespace qv::builder;
using namespace qv::molecule;

namespace {

class Host : public qvtest::FakeServices {
 public:
  std::vector<std::string> alerts, undo;
  int answer = 1;  // the dependent-value question: 1 Cancel, 3 Make Constraint
  int questions = 0, undoSaves = 0;
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
  // The comma operator counts the question first and then returns the prepared answer.
  int question(const char*, const char*, const char*, const char*) override { return ++questions, answer; }
  void saveUndoGeometry(MoleculeRecord*) override { ++undoSaves; }
  void geometryChange(MoleculeRecord*, const char* text) override { undo.emplace_back(text); }
};

// An empty molecule wired to the recording host. The helpers add single atoms and bonds, so each
// test can lay out exact coordinates.
struct World {
  MoleculeRecord m{};
  Host host;
  World() {
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
  }
  ~World() { freeMoleculeData(&m); }
  // Element 6 is the default, so most tests give coordinates only.
  CenterRecord* atom(double x, double y, double z, int zn = 6) { return insertAtom(&m, nullptr, zn, 4, 0, x, y, z); }
  LinkRecord* bond(CenterRecord* a, CenterRecord* b) { return insertLink(&m, a, b, 1); }
  // A snapshot by value, in the order the atoms were inserted. Comparing two snapshots for exact
  // equality shows that an atom was not touched at all, which a tolerance could not show.
  std::vector<std::array<double, 3>> positions() {
    std::vector<std::array<double, 3>> out;
    for (int i = 0; i < m.mainStructure->centerCount; ++i) {
      const CenterRecord* a = m.mainStructure->centers[i];
      out.push_back({a->x, a->y, a->z});
    }
    return out;
  }
};

// Pentane-like zig-zag c0..c4 with a methyl-like branch b on c1.
struct Chain : World {
  // The chain atoms are inserted first, so in a snapshot c[0] to c[4] are entries 0 to 4 and the
  // branch b is entry 5.
  CenterRecord* c[5];
  CenterRecord* b;
  Chain() {
    const double xy[5][3] = {{0, 0, 0}, {1.25, 0.88, 0.1}, {2.5, 0.0, -0.2}, {3.76, 0.9, 0.3}, {5.0, 0.1, 0.0}};
    for (int i = 0; i < 5; ++i) c[i] = atom(xy[i][0], xy[i][1], xy[i][2]);
    for (int i = 0; i < 4; ++i) bond(c[i], c[i + 1]);
    b = atom(1.3, 2.3, 0.4);
    bond(c[1], b);
  }
};

// Works on snapshot entries, so distances from before a change can still be computed afterwards.
double dist(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(TypedValues, DistancesAnglesAndTheAnswerField) {
  struct D {
    const char* text;
    double value;
  };
  // A distance shorter than 0.25 is raised to 0.25 and keeps its sign; zero counts as positive.
  // Longer values pass unchanged, negative ones too.
  for (const D& d : {D{"0.1", 0.25}, D{"-0.1", -0.25}, D{"0", 0.25}, D{"1.7", 1.7}, D{"-3", -3}})
    EXPECT_DOUBLE_EQ(typedDistance(d.text), d.value) << d.text;
  struct A {
    const char* text;
    double value;
    const char* shown;
  };
  // Whole turns are removed and the sign stays: 370 - 360 = 10, 720.5 - 720 = 0.5, -400 + 360 =
  // -40. The long entry is cut, not rounded, since rounding -123.4567 to one decimal would give
  // -123.5.
  for (const A& a : {A{"370", 10, "10.000"}, A{"-123.4567", -123.4, "-123.4"}, A{"720.5", 0.5, "0.500"}, A{"-400", -40, "-40.000"}}) {
    std::string shown;
    EXPECT_DOUBLE_EQ(typedAngle(a.text, &shown), a.value) << a.text;
    EXPECT_EQ(shown, a.shown) << a.text;
  }
  EXPECT_EQ(answerText(1.54), "1.540");
}

TEST(SetGeometry, DistancesMoveTheSecondSideOrRefuse) {
  {
    Chain w;  // a chain bond: c2's side moves rigidly, c1's side stays
    const auto before = w.positions();
    ASSERT_EQ(setAtomAtomDistance(&w.m, w.c[1], w.c[2], 2.0, 1), 0);
    EXPECT_NEAR(GetCenterDistance(w.c[1], w.c[2]), 2.0, 1e-9);
    const auto after = w.positions();
    // c0, c1 and the branch lie on the first atom's side of the bond and must keep exactly the
    // same coordinates.
    for (int i : {0, 1, 5}) EXPECT_EQ(after[i], before[i]);
    // An unchanged distance from c2 to c4 shows that the moved side was shifted as a whole, not
    // stretched.
    EXPECT_NEAR(dist(after[2], after[4]), dist(before[2], before[4]), 1e-9);
    // One setter call saves the old geometry once, however many atoms it moves.
    EXPECT_EQ(w.host.undoSaves, 1);
  }
  {
    Chain w;  // negative: object 2 on the other side of object 1, its side mirrored
    ASSERT_EQ(setDistance(&w.m, kObjectAtom, w.c[1], kObjectAtom, w.c[2], -1.5), 0);
    // The sign picks the side and the measured length is its magnitude, 1.5.
    EXPECT_NEAR(GetCenterDistance(w.c[1], w.c[2]), 1.5, 1e-9);
    // The original offset from c2 to c4 is (2.5, 0.1, 0.2), whose squares are 6.25, 0.01 and 0.04.
    // Mirroring keeps lengths, so the distance is the same afterwards.
    EXPECT_NEAR(GetCenterDistance(w.c[2], w.c[4]), std::sqrt(2.5 * 2.5 + 0.01 + 0.04), 1e-9);
  }
  {
    World w;  // two fragments: the whole second one moves
    CenterRecord* a = w.atom(0, 0, 0);
    CenterRecord* x = w.atom(3, 0, 0);
    CenterRecord* y = w.atom(4, 1, 0);
    w.bond(x, y);
    // The atoms start 3 apart, so the second fragment shifts by 2 along x: x goes from 3 to 5 and
    // y, though not named in the call, from 4 to 6.
    ASSERT_EQ(setDistance(&w.m, kObjectAtom, a, kObjectAtom, x, 5.0), 0);
    EXPECT_NEAR(x->x, 5.0, 1e-12);
    EXPECT_NEAR(y->x, 6.0, 1e-12);
    EXPECT_NEAR(GetCenterDistance(x, y), std::sqrt(2.0), 1e-12);
  }
  for (int answer : {1, 3}) {
    World w;  // a ring bond: offered as a constraint; refusing it changes nothing
    w.host.answer = answer;
    CenterRecord* r[5];
    // 1.2566 radians is about a fifth of a full turn, which puts five atoms evenly on a unit
    // circle.
    for (int i = 0; i < 5; ++i) r[i] = w.atom(std::cos(i * 1.2566), std::sin(i * 1.2566), 0);
    // The remainder joins the last atom back to the first. In a closed ring no bond has a separate
    // side that could move alone.
    for (int i = 0; i < 5; ++i) w.bond(r[i], r[(i + 1) % 5]);
    const auto before = w.positions();
    // Making a constraint returns 3 and cancelling returns -1, so neither can be taken for the 0
    // of a distance that was set.
    EXPECT_EQ(setDistance(&w.m, kObjectAtom, r[0], kObjectAtom, r[1], 2.0), answer == 3 ? 3 : -1);
    // Positions stay as they were for both answers; accepting only adds the constraint record.
    EXPECT_EQ(w.positions(), before);
    EXPECT_EQ(w.host.questions, 1);
    EXPECT_EQ(w.m.constraintCount, answer == 3 ? 1 : 0);
  }
  {
    World w;  // unsupported kinds
    CenterRecord* a = w.atom(0, 0, 0);
    // The kind alone decides the refusal. The pointer passed as a bond is really an atom, so it
    // must not be used as a bond before that check.
    EXPECT_EQ(setDistance(&w.m, kObjectAtom, a, kObjectBond, a, 1.0), 1);
    ASSERT_EQ(w.host.alerts.size(), 1u);
    EXPECT_EQ(w.host.alerts[0], "Distances can only be set between atoms or points.");
  }
}

TEST(SetGeometry, AnglesAndDihedralsMeetTheirTargets) {
  {
    Chain w;
    // A zero vector means that no rotation axis is known yet. The first call stores the one it
    // used here, and the second call depends on it.
    double axis[3] = {0, 0, 0};
    const auto before = w.positions();
    ASSERT_EQ(setAngle(&w.m, kObjectAtom, w.c[0], kObjectAtom, w.c[1], kObjectAtom, w.c[2], 100.0, axis), 0);
    EXPECT_NEAR(angleDeg(w.c[0], w.c[1], w.c[2]), 100.0, 1e-9);
    const auto after = w.positions();
    // The branch sits on the vertex atom, not on c2, so it stays put with c0 and c1.
    for (int i : {0, 1, 5}) EXPECT_EQ(after[i], before[i]);
    // The nested calls give the length of a three-component vector, so this checks that the stored
    // axis is a unit vector.
    EXPECT_NEAR(std::hypot(axis[0], std::hypot(axis[1], axis[2])), 1.0, 1e-12);
    // The kept axis gives the angle a sign: -100 goes to the other side.
    ASSERT_EQ(setAngle(&w.m, kObjectAtom, w.c[0], kObjectAtom, w.c[1], kObjectAtom, w.c[2], -100.0, axis), 0);
    // angleDeg has no sign, so the target of -100 is measured as 100 again; the sign only decided
    // the side.
    EXPECT_NEAR(angleDeg(w.c[0], w.c[1], w.c[2]), 100.0, 1e-9);
  }
  {
    World w;  // collinear: the axis comes from formAltRotateVector, the angle still changes
    // With all three atoms on the x axis, their two directions span no plane and define no normal
    // to turn about.
    CenterRecord* f = w.atom(-1, 0, 0);
    CenterRecord* v = w.atom(0, 0, 0);
    CenterRecord* t = w.atom(1.5, 0, 0);
    w.bond(f, v);
    w.bond(v, t);
    double axis[3] = {0, 0, 0};
    ASSERT_EQ(setAngle(&w.m, kObjectAtom, f, kObjectAtom, v, kObjectAtom, t, 120.0, axis), 0);
    EXPECT_NEAR(angleDeg(f, v, t), 120.0, 1e-9);
    EXPECT_NEAR(GetCenterDistance(v, t), 1.5, 1e-12);
  }
  {
    Chain w;  // dihedral about a chain bond, sign included; the fixed side stays
    const auto before = w.positions();
    // The targets are applied one after another, each starting from the previous result, while the
    // fixed atoms are compared with the first snapshot throughout.
    for (double target : {60.0, -123.4, 180.0}) {
      ASSERT_EQ(setDihedral(&w.m, kObjectAtom, w.c[0], kObjectAtom, w.c[1], kObjectAtom, w.c[2], kObjectAtom, w.c[3], target), 0);
      // The remainder brings the difference into -180 to 180, so a result of -180 also meets a
      // target of 180.
      EXPECT_NEAR(std::remainder(dihedralDeg(w.c[0], w.c[1], w.c[2], w.c[3]) - target, 360.0), 0.0, 1e-9) << target;
      const auto after = w.positions();
      // c2 is listed as fixed as well: it lies on the axis c1-c2, so the turn leaves it in place.
      for (int i : {0, 1, 2, 5}) EXPECT_EQ(after[i], before[i]);
    }
  }
  {
    World w;  // a dihedral between two fragments turns the fourth atom's fragment
    CenterRecord* a = w.atom(0, 1, 0);
    CenterRecord* b = w.atom(0, 0, 0);
    CenterRecord* c = w.atom(1.5, 0, 0);
    CenterRecord* d = w.atom(2.0, 1.0, 0.5);
    CenterRecord* e = w.atom(3.0, 1.0, 0.5);
    w.bond(a, b), w.bond(b, c), w.bond(d, e);
    ASSERT_EQ(setDihedral(&w.m, kObjectAtom, a, kObjectAtom, b, kObjectAtom, c, kObjectAtom, d, -75.0), 0);
    EXPECT_NEAR(dihedralDeg(a, b, c, d), -75.0, 1e-9);
    // d and e were 1.0 apart along x at the start, so the same value shows that their fragment
    // turned rigidly.
    EXPECT_NEAR(GetCenterDistance(d, e), 1.0, 1e-12);
    // The first and fourth atoms on one fragment, not bonded in the middle: refused.
    CenterRecord* f = w.atom(5, 5, 5);
    // This bond joins f to the fragment of d through e. Both ends of the dihedral would then move
    // together, and no turn of that fragment about a-b could change it.
    w.bond(e, f);
    EXPECT_EQ(setAXXADihedral(&w.m, d, kObjectAtom, a, kObjectAtom, b, f, 10.0), -1);
    EXPECT_EQ(w.host.alerts.back(), "Unable to set dihedral.\nThe first and fourth atoms are on the same fragment.");
  }
}

TEST(TypedValues, ApplyToTheLastMeasurementOnce) {
  Chain w;
  PickRecord rec;
  rec.e[0] = {kObjectAtom, w.c[2], 0};
  rec.e[1] = {kObjectAtom, w.c[3], 0};
  auto r = ProcessNumericTextData(rec, &w.m, "1.8", kModeDistance, nullptr);
  // `applied` is 1 when the typed value changed something and 0 when it did not.
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(r.undoText, "Undo Set Distance");
  EXPECT_NEAR(GetCenterDistance(w.c[2], w.c[3]), 1.8, 1e-9);
  // The typed text stands for the same distance that is already shown, so no geometry changes and
  // the undo list keeps its single entry.
  r = ProcessNumericTextData(rec, &w.m, "1.800", kModeDistance, nullptr);  // the value shown: no step
  EXPECT_EQ(r.applied, 0);
  EXPECT_EQ(w.host.undo.size(), 1u);
  rec.e[2] = {kObjectAtom, w.c[4], 0};
  // Clearing the stored axis lets the angle derive a new one from the three atoms instead of using
  // a stale one.
  rec.rotate[0] = rec.rotate[1] = rec.rotate[2] = 0;
  r = ProcessNumericTextData(rec, &w.m, "370", kModeAngle, nullptr);
  // The field shows the reduced angle, not the 370 that was typed.
  EXPECT_EQ(r.shown, "10.000");
  EXPECT_NEAR(angleDeg(w.c[2], w.c[3], w.c[4]), 10.0, 1e-9);
  // All four entries are replaced, so the dihedral is about the bond c2-c3 and starts from the
  // angle set above.
  rec.e[0] = {kObjectAtom, w.c[1], 0};
  rec.e[1] = {kObjectAtom, w.c[2], 0};
  rec.e[2] = {kObjectAtom, w.c[3], 0};
  rec.e[3] = {kObjectAtom, w.c[4], 0};
  r = ProcessNumericTextData(rec, &w.m, "-123.4567", kModeDihedral, nullptr);
  EXPECT_EQ(r.undoText, "Undo Set Dihedral");
  // The typed text is cut to -123.4 before it is applied, and that is the value the geometry has
  // to meet.
  EXPECT_NEAR(dihedralDeg(w.c[1], w.c[2], w.c[3], w.c[4]), -123.4, 1e-3);
  // A picked constraint takes the value instead.
  ConstraintRecord* k = insertConstraint(&w.m, 0, kConstraintDistance, w.c[0], w.c[1], nullptr, nullptr, 1.5, 1.5, 0, 1);
  // With a constraint passed in, the value goes to it: 2.2 replaces its 1.5, and the undo text
  // names the constraint.
  r = ProcessNumericTextData(rec, &w.m, "2.2", kModeDistance, k);
  EXPECT_EQ(r.undoText, "Undo Constrain Distance");
  EXPECT_DOUBLE_EQ(k->value, 2.2);
}

TEST(Measurements, TheLiveAnswerFollowsTheMovedAtomsOnceTheModesObjectsAreSet) {
  Chain w;
  PickRecord rec;
  rec.e[0] = {kObjectAtom, w.c[2], 0};
  EXPECT_EQ(TrackMeasureMouse(rec, kModeDistance), "");  // one object: nothing to show
  rec.e[1] = {kObjectAtom, w.c[3], 0};
  EXPECT_EQ(TrackMeasureMouse(rec, kModeDistance), answerText(GetCenterDistance(w.c[2], w.c[3])));
  // The record holds pointers to atoms, not copied coordinates, so the next answer reflects the
  // move without a new pick.
  w.c[3]->x += 0.5;  // as a bond drag moves it
  EXPECT_EQ(TrackMeasureMouse(rec, kModeDistance), answerText(GetCenterDistance(w.c[2], w.c[3])));
  // Two objects are too few for an angle, so the answer is empty rather than a partial value.
  EXPECT_EQ(TrackMeasureMouse(rec, kModeAngle), "");
  rec.e[2] = {kObjectAtom, w.c[4], 0};
  EXPECT_EQ(TrackMeasureMouse(rec, kModeDistance), "");  // a third object ends the distance
  EXPECT_EQ(TrackMeasureMouse(rec, kModeAngle), answerText(angleDeg(w.c[2], w.c[3], w.c[4])));
  rec.e[3] = {kObjectAtom, w.c[1], 0};
  EXPECT_EQ(TrackMeasureMouse(rec, kModeDihedral), answerText(dihedralDeg(w.c[2], w.c[3], w.c[4], w.c[1])));
  // A mode that measures nothing gives an empty answer even with four objects set.
  EXPECT_EQ(TrackMeasureMouse(rec, kModeAlterConformations), "");
}

TEST(Measurements, FormulasAndPlanes) {
  Chain w;
  SetCenterLabel(&w.m, w.c[0], "C1");
  SetCenterLabel(&w.m, w.c[1], "C2");
  SetCenterLabel(&w.m, w.c[2], "C3");
  SetCenterLabel(&w.m, w.c[3], "C4");
  PickRecord rec;
  // All four entries are filled once; each mode reads as many as it needs, two, three or four.
  for (int i = 0; i < 4; ++i) rec.e[i] = {kObjectAtom, w.c[i], 0};
  EXPECT_EQ(BuildModeFormula(rec, kModeDistance, nullptr, false), "\"Distance C1-C2\"=@distance(C1,C2)");
  // The quoted title of an angle ends with a blank, which the distance and dihedral titles do not
  // have.
  EXPECT_EQ(BuildModeFormula(rec, kModeAngle, nullptr, false), "\"Angle C1-C2-C3 \"=@angle(C1,C2,C3)");
  EXPECT_EQ(BuildModeFormula(rec, kModeDihedral, nullptr, false),
            "\"Dihedral C1-C2-C3-C4\"=@dihedral(C1,C2,C3,C4)");
  EXPECT_EQ(BuildModeFormula(rec, 7, nullptr, true), "\"Dipole (debye)\"=@dipole");
  // Mode 7 uses none of the picked atoms. Its formula depends on the last argument, and with false
  // the text is empty.
  EXPECT_EQ(BuildModeFormula(rec, 7, nullptr, false), "");

  // An atom and a plane: the perpendicular distance, positive on both sides; the normal points to the atom.
  PlaneRecord plane{};
  // The four numbers are a, b, c and d of ax + by + cz + d = 0, here z - 1 = 0.
  plane.equation[2] = 1.0;
  plane.equation[3] = -1.0;  // z = 1
  plane.z = 1.0;
  // One atom on each side of the plane: 3.5 is 2.5 above z = 1, and -2 is 3 below it.
  for (double z : {3.5, -2.0}) {
    CenterRecord* a = w.atom(0.3, 0.2, z);
    double d = 0;
    rec.e[0] = {kObjectAtom, a, 0};
    rec.e[1] = {kObjectPlane, &plane, 0};  // the plane may come second
    // Entries 2 and 3 still hold atoms from the formulas above; the distance uses the first two.
    ASSERT_EQ(calcDistance(rec, &d), 0);
    EXPECT_NEAR(d, std::fabs(z - 1.0), 1e-12);
    // The stored direction runs from the plane towards the atom, so its z component is 1 for the
    // upper atom and -1 for the lower one.
    EXPECT_NEAR(rec.translate[2], z > 1 ? 1.0 : -1.0, 1e-12);
  }
  PlaneRecord tilted = plane;
  // The normal (0, 0.707, 0.707) has unit length, and its product with (0, 0, 1) is 0.707, the
  // cosine of 45 degrees.
  tilted.equation[1] = std::sqrt(0.5), tilted.equation[2] = std::sqrt(0.5);
  double d = 0;
  // Planes that are not parallel have no single distance, so the call returns 1.
  EXPECT_EQ(getDistance({kObjectPlane, &plane, 0}, {kObjectPlane, &tilted, 0}, nullptr, &d), 1);
  double angle = 0;
  // Two planes are enough for an angle, so the third object is left empty.
  getAngle({kObjectPlane, &plane, 0}, {kObjectPlane, &tilted, 0}, {}, nullptr, nullptr, &angle);
  EXPECT_NEAR(angle, 45.0, 1e-9);
}

TEST(Measurements, MatchRdkitOnCdk2Records) {
  // tests/reference/builder/measure_reference.py (RDKit 2022.09 rdMolTransforms, removeHs=False):
  // record, four atom indices, distance 0-1, angle 0-1-2, dihedral 0-1-2-3.
  struct Ref {
    // Atom indexes count from 0 in the order of the record. The expected values are kept as text,
    // so the comparison is made at the printed precision, three decimals for distances and one for
    // angles.
    int record, a, b, c, d;
    const char *distance, *angle, *dihedral;
  };
  const Ref refs[] = {
      {0, 17, 0, 1, 2, "1.091", "111.4", "-58.8"}, {0, 0, 10, 20, 29, "9.570", "11.8", "171.5"},
      {1, 1, 0, 4, 3, "1.344", "116.3", "-0.1"},   {1, 0, 10, 20, 29, "4.315", "89.8", "-159.4"},
      {2, 1, 0, 4, 3, "1.344", "116.3", "-0.0"},   {2, 0, 10, 20, 29, "4.310", "89.9", "121.2"},
  };
  qv::formats::CStream stream;
  ASSERT_EQ(stream.OpenFile(std::string(QV_BUILDER_FIXTURES) + "/rdkit-data/cdk2.sdf"), 0);
  qv::formats::CMDLsd reader;
  // The reader moves forward through one stream, so the records have to be taken in order; each
  // gets a fresh molecule.
  for (int record = 0; record < 3; ++record) {
    World w;
    std::string name;
    ASSERT_TRUE(reader.ReadSDfile(stream, &w.m, name, nullptr));
    // Taken after the read, because the center list is filled by it.
    CenterRecord** at = w.m.mainStructure->centers;
    for (const Ref& r : refs) {
      if (r.record != record) continue;
      const MeasureObject o[4] = {{kObjectAtom, at[r.a], 0}, {kObjectAtom, at[r.b], 0}, {kObjectAtom, at[r.c], 0}, {kObjectAtom, at[r.d], 0}};
      double dv = 0, av = 0;
      // No output is requested for the directions, so those arguments are null; distance and angle
      // come back through the last pointer.
      getDistance(o[0], o[1], nullptr, &dv);
      getAngle(o[0], o[1], o[2], nullptr, nullptr, &av);
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", dv);
      EXPECT_STREQ(text, r.distance);
      std::snprintf(text, sizeof text, "%.1f", av);
      EXPECT_STREQ(text, r.angle);
      // The text comparison includes the sign, so a dihedral that prints as 0.0 would not match an
      // expected -0.0.
      std::snprintf(text, sizeof text, "%.1f", getDihedral(o[0], o[1], o[2], o[3]));
      EXPECT_STREQ(text, r.dihedral) << record;
    }
  }
}

}  // namespace
