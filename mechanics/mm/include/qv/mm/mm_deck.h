// The mechanics part of an input deck: atom lines up to END, then optional blocks (HESSIAN,
// FF_OVERRIDE, BONDS, LIGAND, ATOMLABELS, BEGINVELOCITY, constraints, FROZEN, groups,
// RIGID_GROUPS, UNITCELL, BOUNDARY, SYSPROP, BEGINPROPIN) up to #END; and the writer of the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qv::mm {

struct MmMolecule;

inline constexpr int kLonePairPoints = 14;

// One line of a BEGINCFD (own centres) or BEGINPHARM (template, templ true) block into the
// molecule's lists: 0, or 1 when the line is refused; -1 when there is no alignment, so the block
// is read past (qv/mmdriver/mmff_services.h: readCentreLine).
using AlignCentreReader = std::int32_t (*)(MmMolecule* mol, bool templ, const char* line);

// 0, 1 for a malformed deck, 12 when the lone-pair points do not fit, or a failed bond's code.
// Without readCentre, alignment-centre blocks are read past.
std::int32_t readMmInput(std::FILE* file, std::int32_t maxAtoms, const std::int32_t* lineOrder,
                         MmMolecule* mol, AlignCentreReader readCentre = nullptr);
// One label (quoted, or a word beginning with a letter) into a slot of width bytes; returns the
// characters stored and advances the cursor.
std::int32_t readLabelField(const char** cursor, char* destination, std::int32_t width);
void applyLabelTypeHints(MmMolecule* mol);

// atomMap (with useMap 1): the written number of every atom from 0, negative to leave it out.
std::int32_t writeMmInput(std::FILE* file, const MmMolecule* mol, const char* title, const char* keywordLine,
                          const std::int32_t* atomMap, const double* coordinates, std::int32_t useMap);

// Opens count empty atom slots at index (the atoms from index on move up), in every per-atom
// array and both order maps; atomCount grows by count. false when the capacity is too small.
bool openAtomSlots(MmMolecule* mol, std::int32_t index, std::int32_t count);

}  // namespace qv::mm
