// The molecular graph of a job (bond lookup and editing, rings containing an atom or a bond) and
// the geometry, fragment, path and text-line helpers of the conformer program.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "conf_job.h"

namespace qv::conformers {

// ---- Graph ----
// The bond joining a and b (either order), or null.
const ConfBond* findBond(const ConfJob& job, int a, int b);
// Its index in the bond table, or kConfFailed.
int bondIndex(const ConfJob& job, int a, int b);
// The neighbour of atom, not through the bond, with the largest atomic number (the first in bond
// order on ties); -1 when there is none.
int heaviestNeighbour(const ConfJob& job, int bond, int atom);
// Edits; derived data (rings) are dropped so that they are perceived again.
void addBond(ConfJob& job, int a, int b, int type);
void deleteBond(ConfJob& job, int index);
void appendAtom(ConfJob& job, double x, double y, double z, int atomicNumber);
// Ring entries (perceived first when missing): the smallest holding the atom, the first holding
// it, the first holding both atoms of the bond; -1 when none.
int smallestRingOf(ConfJob& job, int atom);
int ringContainingAtom(ConfJob& job, int atom);
int ringContainingBond(ConfJob& job, int bond);

// ---- Geometry (the atoms' coordinates, A; angles in radians) ----
double atomDistance(const ConfAtom& a, const ConfAtom& b);
double bondAngle(const ConfAtom& a, const ConfAtom& b, const ConfAtom& c);
double torsionAngle(const ConfAtom& a, const ConfAtom& b, const ConfAtom& c, const ConfAtom& d);
// Moves the atoms so that their centroid is at the origin; the centroid.
void centreAtoms(std::vector<ConfAtom>& atoms, double centroid[3]);

// ---- Marks and fragments (0 unmarked, 1 selected, -1 blocked) ----
void clearMarks(const ConfJob& job, std::vector<int>& marks);
// Selects the atom and everything reached from it through unmarked atoms; blocked atoms stop it.
void markBranch(const ConfJob& job, int atom, std::vector<int>& marks);
bool splitsMolecule(const std::vector<int>& marks);
// Connected fragments, numbered from 0 in order of their lowest atom; their count.
int countFragments(const ConfJob& job, std::vector<int>* fragments = nullptr);

// ---- Rotations ----
// Turns the selected atoms by angle about the axis from point toward axisPoint; 1 when one of them
// moved by more than 0.2 A.
int rotateMarkedAtoms(ConfJob& job, const double point[3], const double axisPoint[3], double angle,
                      const std::vector<int>& marks);
int rotateSideAboutAtoms(ConfJob& job, int atomA, int atomB, double angle, const std::vector<int>& marks);
// Turns the side of the bond's first atom about the bond; -20 (nothing moved) when the bond does
// not split the molecule.
int rotateBondSide(ConfJob& job, int bond, double angle);

// ---- Paths and text lines ----
std::string absolutePath(const std::string& path);
std::string directoryOfPath(const std::string& path);
std::string fileNameOfPath(const std::string& path);
std::string joinPath(const std::string& directory, const std::string& name);
std::string siblingPath(const std::string& path, const std::string& name);
std::string replaceExtension(const std::string& path, const std::string& extension);
// The line from its first character that is not a blank or tab when that text begins with the
// word (case ignored, or exact for the Text forms); null otherwise.
const char* lineStartsWithWord(const char* line, const char* word);
const char* lineStartsWithText(const char* line, const char* word);
// From the start of the file: 1 when a line begins with the word (left in buffer), else 0.
int findLineStartingWith(std::FILE* file, char* buffer, int size, const char* word);
int findLineStartingWithText(std::FILE* file, char* buffer, int size, const char* word);
// The next line only: 1 or 0, -1 at the end of the file.
int nextLineStartsWith(std::FILE* file, char* buffer, int size, const char* word);
int nextLineStartsWithText(std::FILE* file, char* buffer, int size, const char* word);
void upcaseString(std::string& text);
void downcaseString(std::string& text);

}  // namespace qv::conformers
