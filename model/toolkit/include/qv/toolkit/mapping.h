// Substructure mapping: the atoms of a query toolkit molecule are mapped onto those of a target
// so that elements, bonds and, when asked, local chirality agree, by a backtracking search that
// always grows the mapping where it has the fewest candidates. And the alignment of a list of
// molecules onto the marked atoms of one of them.
#pragma once

#include "qv/toolkit/cmol.h"

namespace qv::molecule {
struct MoleculeList;
}

namespace qv::toolkit {

// Query map codes: 0 or more mapped onto that target atom; -1 not mapped; optional -2 heavy
// class, -3 any atom, -4 same element; required -5, -6, -7 likewise.
inline constexpr int kMapSkip = -1, kMapOptionalHeavy = -2, kMapOptionalAny = -3, kMapOptionalSame = -4,
                     kMapHeavy = -5, kMapAny = -6, kMapSame = -7;
inline constexpr int kMaxListResults = 12;

int nextMap(const C_mol* mol, const int* map, int* loose);
int matchByType(C_mol* query, C_mol* target, int* queryAtom, int* candidates, const int* queryMap,
                const int* targetMap);
int matchByMap(C_mol* query, C_mol* target, int* queryAtom, int* candidates, int* queryMap, int* targetMap,
               int chiral);
int getMatchByMap(C_mol* query, C_mol* target, int queryAtom, int targetAtom, int* queryMap, int* targetMap,
                  int chiral);
int checkChirals(C_mol* query, C_mol* target, int queryAtom, int targetAtom, const int* queryMap,
                 const int* targetMap);
// results: maximum arrays of query-atom length; scores may be null, targetMap may be null.
int mapSub(C_mol* query, C_mol* target, int* queryMap, int** results, int* scores, int* count, int maximum,
           int* targetMap, int chiral, int mirror);
int mapSingleSub(C_mol* query, C_mol* target, int* queryMap, int* targetMap, int chiral, int mirror);
int verifySub(C_mol* query, C_mol* target, int* queryMap, int* targetMap);
// transforms: 16 doubles per molecule, or null (then the coordinates are moved).
int alignMols(C_mol** molecules, int count, int reference, const int* codes, double* transforms,
              int keepGoing);
int C_alignMols(C_mol** molecules, int count, int reference, const int* marks, double* transforms,
                int keepGoing);
// The Align command on a list: its molecules onto the marked atoms of the current one.
int AlignMoleculeList(molecule::MoleculeList* list);

}  // namespace qv::toolkit
