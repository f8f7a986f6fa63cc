// The rows of the infrared and UV/visible tables, made from a molecule's property list, and the
// text order of their columns. Qt-free.
#pragma once

#include <string>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::appcore {

struct SpectraRowDataRec {
  molecule::MoleculeRecord* molecule = nullptr;
  int mode = 0;  // 0-based
  std::string frequency, label, intensity;
};

struct UVRowRec {
  std::string wavelength, intensity;
};

inline constexpr const char* kUnavailable = "<unavailable>";

// "%.2f", an imaginary (negative) frequency as "(i)%.2f" of its size.
std::string frequencyText(double f);
SpectraRowDataRec SpectraIRTableNewRow(molecule::MoleculeRecord* m, int mode, double frequency, const std::string& label,
                                       const double* intensity);
// One row per mode, up to the molecule's mode count and the frequencies and labels it has; a
// mode past the intensities (or without any) shows "<unavailable>". Nothing without FREQ_VAL or
// FREQ_LAB.
std::vector<SpectraRowDataRec> SpectraIRTableRows(molecule::MoleculeRecord* m);
// One row per transition that has both a wavelength and an intensity.
std::vector<UVRowRec> SpectraUVTableRows(molecule::MoleculeRecord* m);

// Text order with runs of digits compared by their value; caseless compares letters without case.
int compareDigitRuns(const std::string& a, const std::string& b, bool caseless = false);

}  // namespace qv::appcore
