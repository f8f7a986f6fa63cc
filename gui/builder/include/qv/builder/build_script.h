// A small command language that drives the builder through the same operations as the kit and
// the main view: kit choices, clicks on named atoms, free valences or points, bond drags, picks,
// typed values, termination, minimisation and molfile output. Used by the developer tool
// qv_buildscript and by the builder's end-to-end tests.
//
//   level 1|2|3            kit pane (entry, expert, peptide)
//   sybyl C.3              entry-pane Sybyl unit by mnemonic; group N, ring N, hybrid SHAPE Z
//   residue ALA            peptide pane residue; angles PSI PHI [OMEGA]
//   click empty | click point X Y Z | click ATOM | click ATOM:open[K]   (K-th free valence, from 1)
//   sequence TEXT [at ATOM:open[K]]
//   bond A B               select the bond A-B for rotation; drag rotate|stretch PIXELS
//   double ATOM            double-click the atom (after a click on it)
//   pick A B [C [D]]       measure (prints the value); type VALUE applies it
//   terminate C N          peptide ends (1 charged, 2 neutral)
//   hydrogens              free valences become hydrogens
//   minimise [cancel]      MMFF94 to the minimum (or stopped at once); prints the energy
//   write FILE             MDL molfile
//   count                  prints the atom count
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "qv/molecule/molecule.h"

namespace qv::builder {

// Runs the script on the molecule; lines printed go to out, errors name their line. 0 when every
// line ran, else the number of the first failing line.
int runBuildScript(std::istream& script, std::ostream& out, qv::molecule::MoleculeRecord* molecule);

}  // namespace qv::builder
