// Nucleic-acid strands from the molecule model's nucleotide templates: a typed sequence or the
// kit's base, placed along a helix at the kit's rise and twist, with its complement when asked.
#pragma once

#include <string>

#include "qv/molecule/molecule.h"

namespace qv::builder {

// The nucleotide pane's choices that the build-mode record does not hold.
struct NucleotideSettings {
  int strandForm = 0;         // 0..5, the strand menu's value minus 1
  bool sequenceBox = false;   // build from sequenceText instead of the kit's base
  std::string sequenceText;
};

// Strand forms: 0 duplex of the first template set (DNA), 1 single strand of it, 2 first-set
// strand with a second-set (RNA) complement, 3 duplex of the second set, 4 single strand of it,
// 5 second-set strand with a first-set complement.
// Builds in empty space only (a free valence beeps). base 1..5 is A G T C U; helixForm 2 takes
// the second helix block. The helix axis runs along z through point (the origin without one),
// residue i turned -i x twist degrees and shifted -i x rise A. Returns the first residue's 5'
// open valence, or null (nothing chosen, a bad token with its alert, or a missing template).
molecule::CenterRecord* addNucleotide(molecule::MoleculeRecord* molecule, molecule::CenterRecord* openValence, const double* point, bool sequenceSwitch,
                       const std::string& sequenceText, int base, int helixForm, int strandForm, double rise,
                       double twist);

}  // namespace qv::builder
