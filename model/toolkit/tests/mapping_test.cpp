// Substructure mapping against RDKit's HasSubstructMatch, its codes, bounds and chirality, and
// the list alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corpus.h"
#include "qv/toolkit/mapping.h"
#include "qv/toolkit/stereo.h"

using qv::toolkit::C_atom;
using qv::toolkit::C_bond;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;
using qv::toolkit::kMapOptionalSame;
using qv::toolkit::kMapSame;

using namespace qv;
using namespace rscorpus;

namespace {

// Indices into the atom list of the same graph, which holds atomic numbers.
struct GraphBond {
  int a, b, type;
};
// match is the reference answer to whether the query occurs in the target.
struct MappingPair {
  const char* name;
  std::vector<int> queryAtoms;
  std::vector<GraphBond> queryBonds;
  std::vector<int> targetAtoms;
  std::vector<GraphBond> targetBonds;
  bool match;
};
const std::vector<MappingPair> kPairs = {
#include "mapping_pairs.inc"
};

// Builds a molecule from connectivity alone. The atoms stand one unit apart on the x axis, which
// is enough because the tests that use it map without chirality. The caller frees the molecule.
C_mol* graph(const std::vector<int>& atoms, const std::vector<GraphBond>& bonds) {
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  for (std::size_t i = 0; i < atoms.size(); ++i) addAtom(m, static_cast<double>(i), 0, 0, atoms[i]);
  for (const GraphBond& b : bonds) addBond(m, b.a, b.b, b.type);
  return m;
}

TEST(Mapping, ExistenceAgreesWithRDKit) {
  for (const MappingPair& p : kPairs) {
    C_mol* q = graph(p.queryAtoms, p.queryBonds);
    C_mol* t = graph(p.targetAtoms, p.targetBonds);
    // One code per query atom; kMapSame demands a target atom of the same element.
    std::vector<int> map(p.queryAtoms.size(), kMapSame);
    std::vector<int> result(map.size());
    // The caller supplies one buffer per mapping, each with room for every query atom. The bound
    // of 1 passed below must not exceed the number of buffers.
    int* results[1] = {result.data()};
    int count = 0;
    // The return value is the number of query atoms placed, so a full match equals the map size
    // and a smaller value means no match.
    const int depth = mapSub(q, t, map.data(), results, nullptr, &count, 1, nullptr, 0, 0);
    EXPECT_EQ(depth == static_cast<int>(map.size()), p.match) << p.name;
    if (p.match) {
      // A real mapping: distinct target atoms of the same element, bonds kept.
      std::vector<int> seen(p.targetAtoms.size(), 0);
      for (std::size_t i = 0; i < result.size(); ++i) {
        // This has to be an assertion that ends the test, because the value is used as an index on
        // the next line and -1 would read outside the array.
        ASSERT_GE(result[i], 0) << p.name;
        EXPECT_EQ(++seen[static_cast<std::size_t>(result[i])], 1) << p.name;
        EXPECT_EQ(p.targetAtoms[static_cast<std::size_t>(result[i])], p.queryAtoms[i]) << p.name;
      }
      for (const GraphBond& b : p.queryBonds) {
        const C_bond* tb =
            getBond(t, result[static_cast<std::size_t>(b.a)], result[static_cast<std::size_t>(b.b)]);
        ASSERT_NE(tb, nullptr) << p.name;
        EXPECT_EQ(tb->type, b.type) << p.name;
      }
    }
    // mapSub writes to the result buffers and leaves the codes alone, so a caller can use them
    // again. mapSingleSub differs: it overwrites the map with the mapping.
    EXPECT_EQ(map, std::vector<int>(p.queryAtoms.size(), kMapSame)) << "the query map is left as it was";
    C_freeMolecule(q);
    C_freeMolecule(t);
  }
}

TEST(Mapping, CensusOptionalAtomsAndTheResultBound) {
  // Two carbons and an oxygen, required, against propane: the census refuses at once.
  C_mol* q = graph({6, 6, 8}, {{0, 1, 1}, {1, 2, 1}});
  C_mol* propane = graph({6, 6, 6}, {{0, 1, 1}, {1, 2, 1}});
  std::vector<int> map{kMapSame, kMapSame, kMapSame};
  int count = 0;
  std::vector<int> r0(3);
  int* results[1] = {r0.data()};
  // Propane has carbons enough but no oxygen, so a required atom can never be placed and the
  // result is 0 with no mapping recorded.
  EXPECT_EQ(mapSub(q, propane, map.data(), results, nullptr, &count, 1, nullptr, 0, 0), 0);
  EXPECT_EQ(count, 0);
  // With the oxygen optional it is skipped and the score counts the two carbons.
  map = {kMapSame, kMapSame, kMapOptionalSame};
  int score = 0;
  EXPECT_EQ(mapSub(q, propane, map.data(), results, &score, &count, 1, nullptr, 0, 0), 2);
  EXPECT_EQ(score, 2);
  EXPECT_EQ(r0[2], -1);
  // Here the map is input and output in one: the codes go in and the mapping comes out, so the -1
  // checked next has replaced kMapOptionalSame.
  EXPECT_EQ(mapSingleSub(q, propane, map.data(), nullptr, 0, 0), 2);
  EXPECT_EQ(map[2], -1);

  // A C-C query in cyclooctane has 16 mappings; twelve stop the search.
  C_mol* cc = graph({6, 6}, {{0, 1, 1}});
  std::vector<int> ring8(8, 6);
  std::vector<GraphBond> ringBonds;
  for (int i = 0; i < 8; ++i) ringBonds.push_back({i, (i + 1) % 8, 1});
  C_mol* octane = graph(ring8, ringBonds);
  // Thirteen rows, one for each mapping of the larger bound. The pointers in many refer to these
  // rows, so store must not be resized while they are in use.
  std::vector<std::vector<int>> store(13, std::vector<int>(2));
  int* many[13];
  for (int i = 0; i < 13; ++i) many[i] = store[static_cast<std::size_t>(i)].data();
  std::vector<int> ccMap{kMapSame, kMapSame};
  EXPECT_EQ(mapSub(cc, octane, ccMap.data(), many, nullptr, &count, 12, nullptr, 0, 0), 2);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(mapSub(cc, octane, ccMap.data(), many, nullptr, &count, 13, nullptr, 0, 0), 2);
  EXPECT_EQ(count, 13) << "a larger bound records more";
  for (C_mol* m : {q, propane, cc, octane}) C_freeMolecule(m);
}

TEST(Mapping, FallbackNeverPutsTwoQueryAtomsOnOneTargetAtom) {
  // Two unconnected required carbons (no bond to grow along): the second is placed by the
  // element choice, which must not reuse the target atom of the first.
  C_mol* q = graph({6, 6}, {});
  C_mol* t = graph({6, 6}, {{0, 1, 1}});
  std::vector<int> map{kMapSame, kMapSame};
  std::vector<int> r(2);
  int* results[1] = {r.data()};
  int count = 0;
  ASSERT_EQ(mapSub(q, t, map.data(), results, nullptr, &count, 1, nullptr, 0, 0), 2);
  EXPECT_NE(r[0], r[1]);
  C_mol* one = graph({6}, {});
  // The second query carbon finds the single target atom taken, and the whole mapping fails with 0
  // instead of reporting one placed atom.
  EXPECT_EQ(mapSub(q, one, map.data(), results, nullptr, &count, 1, nullptr, 0, 0), 0)
      << "only one carbon to go round";
  for (C_mol* m : {q, t, one}) C_freeMolecule(m);
}

TEST(Mapping, EnantiomersScoreNegativeWithChiralAndMirror) {
  const CorpusMolecule& c = named("(S)-CHBrClF");
  C_mol* q = toolkitOf(c);
  C_mol* t = toolkitOf(c);
  // The target is mirrored in place, so q and t have the same graph and opposite handedness.
  mirrorRS(t);  // the enantiomer
  std::vector<int> map(c.atoms.size(), kMapSame);
  std::vector<int> r(map.size());
  int* results[1] = {r.data()};
  int score = 0, count = 0;
  // The last two arguments switch on chirality and the acceptance of mirror images. With chirality
  // alone the enantiomers do not match.
  EXPECT_EQ(mapSub(q, t, map.data(), results, &score, &count, 1, nullptr, 1, 0), 0)
      << "no match without the mirror";
  // The return value stays a positive count of the five atoms; the sign that tells a mirrored
  // match is carried by the score. mapSingleSub has no score argument and returns the signed value
  // itself.
  EXPECT_EQ(mapSub(q, t, map.data(), results, &score, &count, 1, nullptr, 1, 1), 5);
  EXPECT_EQ(score, -5);
  EXPECT_EQ(mapSingleSub(q, t, map.data(), nullptr, 1, 1), -5);
  C_mol* same = toolkitOf(c);
  // A fresh map is needed because the mapSingleSub call above has replaced the codes in map with a
  // mapping.
  std::vector<int> again(c.atoms.size(), kMapSame);
  EXPECT_EQ(mapSingleSub(q, same, again.data(), nullptr, 1, 1), 5);
  for (C_mol* m : {q, t, same}) C_freeMolecule(m);
}

TEST(ListAlignment, IdentityFirstThenSearchAndMarksMatter) {
  const CorpusMolecule& c = named("L-alanine");
  C_mol* a = toolkitOf(c);
  C_mol* b = toolkitOf(c);
  // b is a's geometry turned and moved: aligning brings it back.
  for (int i = 0; i < b->atomCount; ++i) {
    C_atom& x = b->atoms[i];
    // The old x and y are saved because the new y needs the x that is overwritten first. The
    // factors 0.6 and 0.8 satisfy 0.36 + 0.64 = 1, so this is a pure rotation about z and keeps
    // all distances; otherwise a rigid alignment could not restore the positions.
    const double px = x.x, py = x.y;
    x.x = 0.6 * px - 0.8 * py + 3, x.y = 0.8 * px + 0.6 * py - 1, x.z += 2;
  }
  // Heavy atoms are marked with -7 and hydrogens keep -1, so only heavy atoms are counted and
  // compared below.
  std::vector<int> codes(c.atoms.size(), -1);
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (c.atoms[i].z > 1) codes[i] = -7;
  std::vector<C_mol*> mols{a, b};
  // verifySub gets a copy because it may write to its array, and codes is needed again for the
  // alignment.
  std::vector<int> q(codes);
  int heavy = 0;
  for (int v : codes) heavy += v == -7;
  EXPECT_EQ(verifySub(a, b, q.data(), nullptr), heavy) << "same atom order: the identity mapping";
  ASSERT_EQ(alignMols(mols.data(), 2, 0, codes.data(), nullptr, 0), 1);
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == -7) {
      EXPECT_NEAR(a->atoms[i].x, b->atoms[i].x, 1e-5) << i;
      EXPECT_NEAR(a->atoms[i].z, b->atoms[i].z, 1e-5) << i;
    }
  // With no atom marked there is nothing to fit on, and the call reports 0 instead of moving the
  // molecules.
  std::vector<int> none(c.atoms.size(), 0);
  EXPECT_EQ(C_alignMols(mols.data(), 2, 0, none.data(), nullptr, 0), 0) << "nothing marked";
  C_freeMolecule(a);
  C_freeMolecule(b);
}

}  // namespace
