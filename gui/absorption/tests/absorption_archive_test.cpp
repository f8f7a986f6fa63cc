// The infrared rows of a real frequency job: qv_property's property archive for water, read into
// a molecule's properties as the document layer reads it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "qv/documents/properties.h"
#include "qv/e2e/e2e.h"
#include "qv/formats/molset.h"
#include "qv/appcore/absorption_rows.h"

using qv::appcore::SpectraIRTableRows;

using qv::documents::InstallPropertyReleaseHooks;
using qv::documents::molProps;
using qv::documents::parseProperty;
using qv::formats::MolList;
using qv::molecule::MoleculeRecord;

namespace qv::spectra {
namespace {

using namespace qv::e2e;

TEST(SpectraArchive, WaterFrequenciesFromTheBackEndBecomeRows) {
  JobDir dir = makeJobDir("backend/property/tests/fixtures/water.qmol_Fld");
  writeFile(dir.path / "input",
            "RHF 3-21G FREQ\nwater\n0 1\nO 0.0 0.0 0.0\nH 0.0 0.0 1.0\nH 0.0 1.0 0.0\nENDCART\n"
            "BEGINPROP\nTHERMO\nENDPROP\nENDJOB\n");
  RunOptions options;
  options.args = {(dir.path / "input").string()};
  const std::string home = dir.root.path().string();
  options.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"}};
  options.timeout = std::chrono::seconds(120);
  const RunResult r = run(backendPath("qv_property"), options);
  // The archive is read only after a successful run; otherwise the test ends here and prints what
  // the program wrote.
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  const std::string proparc = readFile(dir.path / "proparc");
  ASSERT_NE(proparc.find("FREQ_VAL"), std::string::npos);

  InstallPropertyReleaseHooks();
  MolList list;
  MoleculeRecord* m = list.Add();
  // Oxygen (8) comes first, then two hydrogens (1). The other arguments can stay zero because the
  // expected frequencies come from the archive's text, not from this molecule's geometry.
  for (int i = 0; i < 3; ++i) insertAtom(m, i ? "H" : "O", i ? 1 : 8, 0, 0, 0, 0, 0);
  parseProperty(m, proparc.c_str());
  int rows = 0, cols = 0, kind = 0;
  propGetAttrs(*molProps(m), "FREQ_VAL", &rows, &cols, &kind);
  // For three atoms, 3 * 3 - 6 = 3. The product is tested, so the archive may store the values as
  // a row or as a column.
  ASSERT_EQ(rows * cols, 3);  // 3N - 6 modes
  // Set by hand, since the row builder goes no further than the molecule's mode count; a count of
  // 0 would give no rows.
  m->vibrationModeCount = rows * cols;
  const auto table = SpectraIRTableRows(m);
  // Must stop the test on a mismatch, because the loop below indexes three rows.
  ASSERT_EQ(table.size(), 3u);
  // The fixture's RHF/3-21G water (the property back end's own frequencies); no intensities.
  const char* expected[3][3] = {{"1799.16", "A1", "<unavailable>"},
                                {"3812.11", "A1", "<unavailable>"},
                                {"3945.55", "B2", "<unavailable>"}};
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(table[j].frequency, expected[j][0]);
    // The label need only contain the symmetry name, while frequency and intensity must match
    // exactly as text.
    EXPECT_NE(table[j].label.find(expected[j][1]), std::string::npos) << table[j].label;
    EXPECT_EQ(table[j].intensity, expected[j][2]);
  }
}

}  // namespace
}  // namespace qv::spectra
