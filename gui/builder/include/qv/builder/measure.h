// Measurements of the pick modes (distances, angles, dihedrals between atoms, points, planes and
// box corners), the values typed into the status bar's answer field, and the formula text a
// measurement gives a spreadsheet.
#pragma once

#include <string>

#include "qv/builder/set_geometry.h"

namespace qv::builder {

// Mode indices of the measuring and folding modes.
inline constexpr int kModeDistance = 2, kModeAngle = 3, kModeDihedral = 4, kModeAlterConformations = 14;
inline constexpr int kObjectDistanceConstraint = 16, kObjectAngleConstraint = 32, kObjectDihedralConstraint = 64;

// One measured object: kind, object, and for a corner (kind 4) the molecule in object and the
// corner's index 1 to 8 in detail.
struct MeasureObject {
  int kind = 0;
  void* object = nullptr;
  long detail = 0;
};
// The last measurement: its objects in pick order and the vectors its plane measurements leave
// for the setters.
struct PickRecord {
  MeasureObject e[4];
  double translate[3] = {0, 0, 0}, rotate[3] = {0, 0, 0}, reference[3] = {0, 0, 0};
};
// The objects go (the vectors stay for the next measurement to overwrite).
void PickClearMeasureObject(PickRecord& record);

// 0 with the distance in out; 1 for two planes that are not parallel. With a plane, vector
// (when zero on entry) gets its unit normal pointing to the other object.
int getDistance(const MeasureObject& a, const MeasureObject& b, double* vector, double* out);
// The distance of the record's first two objects (its translate vector the plane's normal).
int calcDistance(PickRecord& record, double* out);
void getAngle(const MeasureObject& a, const MeasureObject& b, const MeasureObject& c, double* axis,
              double* reference, double* out);
double getDihedral(const MeasureObject& a, const MeasureObject& b, const MeasureObject& c, const MeasureObject& d);

// The answer field's text of a value: "%.3f", cut to 6 characters when longer than 7.
std::string answerText(double value);
// A typed distance: at least 0.25 A in magnitude, the sign kept.
double typedDistance(const char* text);
// A typed angle or dihedral: modulo 360, as the answer field shows it (shown gets the text).
double typedAngle(const char* text, std::string* shown);

struct TypedValueResult {
  int applied = 0;      // 1 when the molecule changed
  std::string shown;    // what the answer field shows afterwards
  std::string undoText; // the undo step recorded, or empty
};
// Applies a typed value to the last measurement (or the picked constraint) in the mode.
TypedValueResult ProcessNumericTextData(PickRecord& record, molecule::MoleculeRecord* molecule,
                                        const char* text, int mode,
                                        molecule::ConstraintRecord* pickedConstraint);

// The answer field's text of the last measurement while a drag moves its objects: the mode's
// distance, angle or dihedral, empty when its objects are not all set.
std::string TrackMeasureMouse(PickRecord& record, int mode);

// The labels of the record's first n entries (null where an object has none).
void getPickedLabels(const PickRecord& record, int n, const char** labels);
// The spreadsheet formula of the current measurement, or the dipole when its switch is on; empty
// when there is none.
std::string BuildModeFormula(const PickRecord& record, int mode,
                             const molecule::ConstraintRecord* pickedConstraint, bool dipoleShown);

}  // namespace qv::builder
