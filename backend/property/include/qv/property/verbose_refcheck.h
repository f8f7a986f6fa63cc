// Services on files of the job directory: shortening the verbose output, and checking results
// against the reference values of a cell file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/molecule_view.h"

namespace qv::property {

// Keeps the head and the latest lines of the verbose file (the path given, or VOUT), with a marker
// between; the shortened file replaces the old one by rename. Records PRUNE_VERBOSE. Returns true
// when lines were dropped.
bool pruneverbose(std::int32_t keep, std::int32_t printLevel, const std::string& path = {});

// Splits "name=value" (quotes and blanks as the cell file writes them); 0, or 2 without "=".
int parsecellline(const std::string& line, std::string& name, std::string& value);

// The molecule property formulas of the cell file read: the atoms (bohr; none without coordinates)
// and their 8-character labels.
struct RefCheckMolecule {
  chem::MoleculeView atoms;
  std::vector<std::string> labels;
};

// Compares the job energy (kcal/mol) with the cell file's reference and each PROP_ formula's value
// with its REF_PROP_ target (path given, or CELL); records TEST_PROPS_PASS and TEST_PROPS_FAIL; a
// failure with code % 10 >= 2 stops with status 77; a tens digit of 1 prints paste-ready cell lines.
void refcheck(std::int32_t code, double energyKcal, const std::string& path = {}, const RefCheckMolecule& molecule = {});

}  // namespace qv::property
