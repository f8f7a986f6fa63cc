// Which results an edit discards, and what an undo to a state whose results are valid reads back
// from the document: the water package with an archive (energy), its computed surfaces, a
// property and a normal mode.
#include "qv/surfacegui/computed_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "qv/documents/properties.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/molecule/vibration.h"
#include "qv/surfaces/requests.h"
#include "qv/testing/temp_dir.h"

namespace qv::surfacegui {
namespace {

namespace fs = std::filesystem;
using documents::MolDoc;

const std::string kPackage = std::string(QV_SURFACE_REFERENCE) + "/water_package";

// RHF/6-31G* water as the package's own archive file: its geometry (bohr) and energy.
const char kArchive[] =
    "water\nRHF/6-31G*\n   3  13   9  12   0   1   5   0 RHF      6-31G*          NOOPT         C2V\n"
    "GEOMETRY\n  8     0.0000000     0.0000000     0.2216688\n  1     0.0000000     1.4309090    -0.8866522\n"
    "  1     0.0000000    -1.4309090    -0.8866522\nENERGY  \n  -7.6010746E+01  0.0E+00\n";

// A copy of the package with its archive, opened.
struct Water {
  qvtest::TempDir dir{"qv-computed"};
  fs::path package = dir.path() / "water_package";
  MolDoc doc;
  explicit Water(const std::string& keywords = "") {
    fs::copy(kPackage, package, fs::copy_options::recursive);
    FILE* f = std::fopen((package / "archive").c_str(), "w");
    std::fputs(kArchive, f);
    std::fclose(f);
    EXPECT_EQ(documents::OpenMolDoc(doc, package.string()), 0);
    doc.setup.keywords = keywords;
  }
  molecule::MoleculeRecord* m() { return doc.molecule(); }
  // Results of every kind: the energy (from the archive), a shown surface, a charge property on
  // the molecule and an atom, a normal mode.
  void giveResults() {
    ASSERT_NE(m()->energies, nullptr);
    ASSERT_EQ(documents::ToggleSurfaceEntity(doc, *doc.surfaces.entities[0]), 0);
    auto* v = static_cast<double*>(std::malloc(sizeof(double)));
    *v = -0.8;
    ASSERT_EQ(documents::propDeclareValue(documents::molProps(m()), "MULLIKEN", 1, 1, v), 0);
    auto* a = static_cast<double*>(std::malloc(sizeof(double)));
    *a = 0.4;
    ASSERT_EQ(documents::propDeclareValue(documents::atomProps(m()->mainStructure->centers[1]), "MULLIKEN", 1, 1, a), 0);
    const double mode[9] = {0, 0, 0.07, 0, 0.4, -0.55, 0, -0.4, -0.55};
    ASSERT_EQ(molecule::VibrationSetModes(m(), 1, mode), 0);
    doc.results.vibrations.present = true;
    doc.results.dipole.present = true;
  }
};

TEST(ComputedData, ValidityFollowsTheFlagsTheSetUpAndTheDocumentKind) {
  struct Case {
    const char* name;
    const char* kind;
    unsigned flags;
    const char* keywords;
    bool resultsInvalid, propertiesInvalid;
  } cases[] = {
      {"read and relabelled", "QINP", 0, "", false, false},
      {"molecule file", "Qmol", 0, "", false, false},
      {"compound document", "PCss", 0, "", false, false},
      {"imported foreign file", "Qani", 0, "", true, true},
      {"an atom moved", "QINP", kGeometryChanged, "", true, true},
      {"constraint, not used", "QINP", kConstraintsChanged, "OPT", false, false},
      {"constraint, CONSTRAIN on", "QINP", kConstraintsChanged, "OPT CONSTRAIN", true, true},
      {"frozen atom, not used", "QINP", kFrozenChanged, "CONSTRAIN", false, false},
      {"frozen atom, PARTIAL on", "QINP", kFrozenChanged, "OPT partial", true, true},
      {"a word that only starts so", "QINP", kConstraintsChanged, "CONSTRAINED", false, false},
      {"properties stale", "QINP", kPropertiesStale, "", false, true},
      {"whole calculation again", "QINP", kCalculationStale, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MolDoc doc;
    ASSERT_EQ(documents::OpenMolDoc(doc, kPackage), 0);
    std::memcpy(doc.molecule()->kind, c.kind, 4);
    doc.molecule()->changeFlags = c.flags;
    doc.setup.keywords = c.keywords;
    EXPECT_EQ(computedDataInvalid(doc), c.resultsInvalid);
    EXPECT_EQ(propertyDataInvalid(doc), c.propertiesInvalid);
  }
}

TEST(ComputedData, AnEditDiscardsWhatNoLongerBelongsToTheMolecule) {
  struct Case {
    const char* name;
    unsigned flags;
    const char* keywords;
    bool results, properties;
  } cases[] = {
      {"an atom moved", kGeometryChanged, "", true, true},
      {"properties stale only", kPropertiesStale, "", false, true},
      {"constraint without CONSTRAIN", kConstraintsChanged, "OPT", false, false},
      {"frozen atom under PARTIAL", kFrozenChanged, "PARTIAL", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Water w(c.keywords);
    w.giveResults();
    if (HasFailure()) return;
    w.m()->changeFlags = c.flags;
    const Discarded d = invalidateComputedData(w.doc);
    EXPECT_EQ(d.results, c.results);
    EXPECT_EQ(d.properties, c.properties);
    surfaces::Entity& shown = *w.doc.surfaces.entities[0];
    if (c.results) {
      EXPECT_EQ(w.m()->energies, nullptr);
      EXPECT_EQ(w.doc.archiveState, -99);
      EXPECT_EQ(shown.displayState, -1);  // its data pending again, not available
      EXPECT_EQ(shown.status(), surfaces::kStatusPending);
      EXPECT_FALSE(shown.firstSurface()->hasMesh());
    } else {
      EXPECT_NE(w.m()->energies, nullptr);
      EXPECT_EQ(shown.displayState, 1);
      EXPECT_TRUE(shown.firstSurface()->hasMesh());
    }
    const bool props = documents::propertyExists(*documents::molProps(w.m()), "MULLIKEN");
    const bool atomProps = documents::propertyExists(*documents::atomProps(w.m()->mainStructure->centers[1]), "MULLIKEN");
    EXPECT_EQ(props, !c.properties);
    EXPECT_EQ(atomProps, !c.properties);
    EXPECT_EQ(w.m()->vibrationModeCount, c.properties ? 0 : 1);
    EXPECT_EQ(w.doc.results.dipole.present, !c.properties);
    EXPECT_EQ(w.doc.results.vibrations.present, !c.properties);
  }
}

// An edit right after the calculation, undone: the restored state's flags say its results are
// valid, so the energy and the surfaces come back from the document and the surface shows again.
// Undoing to a state that was already edited brings nothing back.
TEST(ComputedData, AnUndoToAValidStateReadsEnergyAndSurfacesBack) {
  for (unsigned restoredFlags : {0u, unsigned(kGeometryChanged)}) {
    SCOPED_TRACE(restoredFlags);
    Water w;
    w.giveResults();
    if (HasFailure()) return;
    const double energy = w.m()->energies->energy;
    molecule::CenterRecord* h = w.m()->mainStructure->centers[1];
    const double y = h->y;
    h->y += 0.3;
    w.m()->changeFlags |= kGeometryChanged;
    (void)invalidateComputedData(w.doc);
    ASSERT_EQ(w.m()->energies, nullptr);
    // The undo puts the atom and the flags of the restored state back.
    h->y = y;
    w.m()->changeFlags = restoredFlags;
    EXPECT_EQ(reloadComputedData(w.doc), 0);
    surfaces::Entity& e = *w.doc.surfaces.entities[0];
    if (restoredFlags) {
      EXPECT_EQ(w.m()->energies, nullptr);
      EXPECT_EQ(e.displayState, -1);
      continue;
    }
    ASSERT_NE(w.m()->energies, nullptr);
    EXPECT_DOUBLE_EQ(w.m()->energies->energy, energy);
    EXPECT_EQ(e.status(), surfaces::kStatusCompleted);
    EXPECT_EQ(e.displayState, 0);
    ASSERT_EQ(documents::ToggleSurfaceEntity(w.doc, e), 0);
    EXPECT_TRUE(e.firstSurface()->hasMesh());
    EXPECT_NEAR(h->y, y, 1e-6);  // the archive's geometry is the restored one
  }
}

TEST(ComputedData, UndoTextsTurnBetweenUndoAndRedo) {
  EXPECT_EQ(turnUndoText("Undo Add Fragment"), "Redo Add Fragment");
  EXPECT_EQ(turnUndoText("Redo Add Fragment"), "Undo Add Fragment");
  EXPECT_EQ(turnUndoText("REDO Drag"), "Undo Drag");
  EXPECT_EQ(turnUndoText(turnUndoText("Undo Set Dihedral")), "Undo Set Dihedral");
  EXPECT_EQ(turnUndoText("Un"), "Un");
}

}  // namespace
}  // namespace qv::surfacegui
