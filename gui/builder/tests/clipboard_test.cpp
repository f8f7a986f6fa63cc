// Copy, cut, paste and clear in the builder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder_hosts.h"
#include "qv/builder/clipboard.h"
#include "qv/builder/units.h"
#include "qv/molecule/lists.h"
#include "qv/testing/temp_dir.h"

using qv::molecule::CenterRecord;
using qv::molecule::kCenterOpenValence;
using qv::molecule::MoleculeRecord;

using namespace qv::builder;

namespace {

using Host = buildertest::UndoHost;

// Fixture with a source molecule and a separate clipboard molecule that share one host, so undo
// texts from either land in the same list. The destructor body frees both molecules while the host
// still exists, because members are destroyed only after the body has run.
struct World {
  MoleculeRecord m{}, clip{};
  std::string scrap;  // the private clipboard
  Host host;
  World() {
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
    EXPECT_EQ(initMolecule(&clip, 1), 0);
    clip.services = host.services();
  }
  ~World() {
    freeMoleculeData(&m);
    freeMoleculeData(&clip);
  }
  // A null `at` starts a new, unconnected piece. Otherwise `at` is a free valence of an existing
  // atom, and the new unit is bonded through it.
  CenterRecord* add(CenterRecord* at, int unit) {
    return addSybylAtom(&m, at, nullptr, unit, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  }
  // Hydrogens made from free valences are returned too, because the test is on the flag and not on
  // the element.
  static std::vector<CenterRecord*> opens(const CenterRecord* a) {
    std::vector<CenterRecord*> out;
    for (int i = 0; i < a->linkCount; ++i)
      if (otherEnd(a->links[i], a)->flags & kCenterOpenValence) out.push_back(otherEnd(a->links[i], a));
    return out;
  }
  // Ethane with hydrogens; the first carbon and its hydrogens marked.
  std::pair<CenterRecord*, CenterRecord*> ethane() {
    CenterRecord* c1 = add(nullptr, 1);
    // The valence given here becomes the C-C bond, which leaves three on each carbon: 2 carbons +
    // 6 valences = 8 centers.
    CenterRecord* c2 = add(opens(c1)[0], 1);
    noBondRotate(&m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
    // An atom counts as marked when its pickMark points to a center; here it points to the atom
    // itself.
    c1->pickMark = c1;
    for (CenterRecord* h : opens(c1)) h->pickMark = h;
    addHydrogens(m.mainStructure, 0);
    return {c1, c2};
  }
  // Both the element and the open flag must match. A hydrogen that came from a free valence is
  // therefore counted with open = true, not false.
  int count(const MoleculeRecord& mol, int z, bool open) {
    int n = 0;
    for (int i = 0; i < mol.mainStructure->centerCount; ++i) {
      const CenterRecord* a = mol.mainStructure->centers[i];
      n += a->atomicNumber == z && ((a->flags & kCenterOpenValence) != 0) == open;
    }
    return n;
  }
};

TEST(BuilderClipboard, CopyAndCutOneCarbonOfEthane) {
  World w;
  auto [c1, c2] = w.ethane();
  CenterRecord** copied = nullptr;
  ASSERT_EQ(CopySelectedFragment(&w.m, &w.clip, w.scrap, &copied, 0), 0);
  ASSERT_TRUE(copied);
  // The marked carbon, its three hydrogens and one valence for the cut C-C bond make five centers,
  // joined by four links.
  EXPECT_EQ(w.clip.mainStructure->centerCount, 5);
  EXPECT_EQ(w.count(w.clip, 6, false), 1);
  EXPECT_EQ(w.clip.mainStructure->linkCount, 4);
  // Three hydrogens (open valences made hydrogens keep their flag) and the cut bond's new valence.
  int h = 0;
  // Counted by element alone, since the open flag is set on these hydrogens and on the new valence
  // alike.
  for (int i = 0; i < w.clip.mainStructure->centerCount; ++i) h += w.clip.mainStructure->centers[i]->atomicNumber == 1;
  EXPECT_EQ(h, 4);
  EXPECT_FALSE(w.scrap.empty());

  // The cut works on the atom array the copy handed out, so a copy has to come first. It sets the
  // pointer to null, which is why this test has no free of its own.
  ASSERT_EQ(CutSelectedFragment(&w.m, &copied), 0);
  EXPECT_EQ(copied, nullptr);
  EXPECT_EQ(w.host.undo.back(), "Undo Cut");
  // The other carbon keeps its three hydrogens and gains a free valence for the cut bond.
  EXPECT_EQ(w.m.mainStructure->centerCount, 5);
  EXPECT_EQ(c2->linkCount, 4);
  EXPECT_EQ(w.m.fragmentCount, 1);
}

TEST(BuilderClipboard, PasteTwiceAndClear) {
  World w;
  w.ethane();
  CenterRecord** copied = nullptr;
  ASSERT_EQ(CopySelectedFragment(&w.m, &w.clip, w.scrap, &copied, 0), 0);
  // With no cut to follow, the array belongs to the caller and is released with free, not delete.
  std::free(copied);
  const int before = w.m.mainStructure->centerCount;
  const double centre[3] = {10.0, -4.0, 2.5};
  for (int k = 1; k <= 2; ++k) {
    ASSERT_EQ(AddPastedFragment(w.scrap, &w.m, centre), 0);
    const int n = w.m.mainStructure->centerCount;
    // From 8 centers the pastes give 13 and then 18.
    EXPECT_EQ(n, before + 5 * k);
    double c[3] = {0, 0, 0};
    // Pasted atoms are appended to the center list, so the last five are the new piece. Their
    // plain average, without mass weights, must fall on the requested centre.
    for (int i = n - 5; i < n; ++i) c[0] += w.m.mainStructure->centers[i]->x, c[1] += w.m.mainStructure->centers[i]->y, c[2] += w.m.mainStructure->centers[i]->z;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(c[j] / 5, centre[j], 1e-5);
    // The new piece is the moving fragment.
    ASSERT_NE(w.m.movingFragments[0], nullptr);
    EXPECT_EQ(w.m.movingFragments[0], w.m.mainStructure->centers[n - 1]->fragment);
    // The moving fragments form a null-terminated list, here with a single entry.
    EXPECT_EQ(w.m.movingFragments[1], nullptr);
  }
  // The original ethane and two pasted pieces, none bonded to another.
  EXPECT_EQ(w.m.fragmentCount, 3);
  EXPECT_EQ(w.host.undo.back(), "Undo Add Fragment");
  // With no molecule to paste into, the call returns the length of the clipboard data.
  EXPECT_EQ(AddPastedFragment(w.scrap, nullptr, centre), static_cast<int>(w.scrap.size()));

  EXPECT_EQ(DoBuilderClear(&w.m), 1);
  EXPECT_EQ(w.m.mainStructure->centerCount, 0);
  EXPECT_EQ(w.host.undo.back(), "Undo Clear");
  const size_t steps = w.host.undo.size();
  EXPECT_EQ(DoBuilderClear(&w.m), 0);  // already empty: no step
  EXPECT_EQ(w.host.undo.size(), steps);

  w.scrap.clear();
  // An empty clipboard gives -1, distinct from the 0 of a successful paste.
  EXPECT_EQ(AddPastedFragment(w.scrap, &w.m, centre), -1);
}

TEST(BuilderClipboard, OptionCopyWritesThePrivateDumpFile) {
  const qvtest::TempDir runtime("qv-builder-runtime");
  const std::string dir = runtime.path().string();
  ::chmod(dir.c_str(), 0700);
  setenv("QUORVEL_RUNTIME_DIR", dir.c_str(), 1);
  World w;
  w.ethane();
  CenterRecord** copied = nullptr;
  // The final argument 0x800 sets this copy apart from the others, which pass 0; the dump file is
  // expected because of it.
  ASSERT_EQ(CopySelectedFragment(&w.m, &w.clip, w.scrap, &copied, 0x800), 0);
  std::free(copied);
  struct stat st{};
  ASSERT_EQ(::stat(scrapDumpPath().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(static_cast<size_t>(st.st_size), w.scrap.size());
  // The environment belongs to the whole process, so the variable is removed before later tests
  // run.
  unsetenv("QUORVEL_RUNTIME_DIR");
}

}  // namespace
