// qv_molconv carries a molecule through every document kind and back to the same dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <sys/resource.h>

#include "qv/documents/moldoc.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/e2e/e2e.h"
#include "qv/graphfiles/graphfiles.h"
#include "qv/surfaces/meshfile.h"

using namespace qv::e2e;

namespace {

RunResult molconv(std::vector<std::string> args, const fs::path& dir) {
  RunOptions o;
  o.args = std::move(args);
  o.workingDirectory = dir;
  o.timeout = std::chrono::seconds(60);
  return run(QV_MOLCONV, o);
}

TEST(MolconvDocuments, AMoleculeGoesThroughEveryDocumentKindUnchanged) {
  TempDir dir("qv-molconv");
  writeFile(dir.path() / "w.xyz", "3\nwater\nO 0 0 0.1178\nH 0 0.7555 -0.4712\nH 0 -0.7555 -0.4712\n");
  const RunResult first = molconv({"--dump", "w.xyz"}, dir.path());
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  const struct {
    std::vector<std::string> args;
    const char* dumped;
  } steps[] = {
      {{"--keywords", "SOPT HF 3-21G", "w.xyz", "w.qmol"}, "w.qmol"},
      {{"w.qmol", "--out", "QINP", "pkg"}, "pkg"},
      {{"pkg", "w2.qmol"}, "w2.qmol"},
      {{"w2.qmol", "w.qxf"}, "w.qxf"},
      {{"w.qxf", "l.qlst"}, "l.qlst"},
      {{"l.qlst", "c.qcol"}, "c.qcol"},
      {{"c.qcol", "w.quorvel"}, "w.quorvel"},
      {{"w.quorvel", "w3.qmol"}, "w3.qmol"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.dumped);
    const RunResult r = molconv(s.args, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const RunResult d = molconv({"--dump", s.dumped}, dir.path());
    ASSERT_EQ(d.exitStatus, 0) << d.err;
    EXPECT_EQ(d.out, first.out);
  }
  EXPECT_NE(readFile(dir.path() / "w2.qmol").find("BEGININPUT\n  SOPT HF 3-21G \n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "pkg/_quorvel"));
  EXPECT_TRUE(fs::exists(dir.path() / "Molecule Data/c/l.qxf"));
  // A file that is no document of ours is refused with a message.
  writeFile(dir.path() / "bad.qxf", std::string("Qani\0\0\0\2", 8));  // version 2
  const RunResult bad = molconv({"--dump", "bad.qxf"}, dir.path());
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_NE(bad.err.find("bad.qxf"), std::string::npos);
}

// An SD file of twenty drug-like molecules (RDKit's cdk2 set) made into a list: every record is a
// molecule of the list with its atoms, and the job line and property options given on the
// command line are in every molecule file.
TEST(MolconvDocuments, EveryRecordOfAnSdFileBecomesAMoleculeOfTheList) {
  TempDir dir("qv-molconv-sd");
  const fs::path sd = sourceRoot() / "tests/reference/formats/fixtures/rdkit-data/cdk2.sdf";
  const RunResult all = molconv({"--dump", sd.string()}, dir.path());
  ASSERT_EQ(all.exitStatus, 0) << all.err;
  const RunResult r = molconv({"--keywords", "OPT MMFF", "--properties", "ELCHARGE THERMO NBO", sd.string(), "L.qlst"},
                              dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::vector<fs::path> members;
  for (const auto& e : fs::directory_iterator(dir.path() / "L.qlst"))
    if (e.path().extension() == ".qmol") members.push_back(e.path());
  ASSERT_EQ(members.size(), 20u);
  std::string dumps;
  for (const fs::path& m : members) {
    SCOPED_TRACE(m.filename().string());
    const std::string text = readFile(m);
    EXPECT_NE(text.find("BEGININPUT\n  OPT MMFF \n"), std::string::npos);
    EXPECT_NE(text.find("BEGINPROPIN\n  ELCHARGE THERMO NBO \nENDPROPIN\n"), std::string::npos);
    const RunResult d = molconv({"--dump", m.string()}, dir.path());
    ASSERT_EQ(d.exitStatus, 0) << d.err;
    EXPECT_NE(all.out.find(d.out), std::string::npos) << d.out;
    dumps += d.out;
  }
  EXPECT_EQ(dumps.size(), all.out.size());
  // Drawn in 2D with implicit hydrogens (RDKit's layout of metformin's cation first), the records
  // of a list are molecules in 3D with their hydrogens; converted to a structure file they stay
  // drawings.
  const fs::path drawn = sourceRoot() / "tests/reference/formats/fixtures/drawn_ions.sdf";
  ASSERT_EQ(molconv({drawn.string(), "D.qlst"}, dir.path()).exitStatus, 0);
  const RunResult cation = molconv({"--dump", (dir.path() / "D.qlst" / "metformin cation.qmol").string()}, dir.path());
  ASSERT_EQ(cation.exitStatus, 0) << cation.err;
  EXPECT_EQ(cation.out.rfind("atoms 21\n", 0), 0u) << cation.out;
  EXPECT_EQ(molconv({"--dump", drawn.string()}, dir.path()).out.rfind("atoms 9\n", 0), 0u);
  // One record stays one molecule; anything but a list output keeps the records together.
  const RunResult one = molconv({sd.string(), "L.sdf"}, dir.path());
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_EQ(molconv({"--dump", "L.sdf"}, dir.path()).out, all.out);
  // A mol2 file holds every record; a kind of one molecule takes the first and says so.
  auto molecules = [](const std::string& dump) {
    int n = 0;
    for (std::size_t at = dump.find("atoms "); at != std::string::npos; at = dump.find("\natoms ", at + 1)) ++n;
    return n;
  };
  ASSERT_EQ(molecules(all.out), 20);
  const RunResult mol2 = molconv({sd.string(), "L.mol2"}, dir.path());
  ASSERT_EQ(mol2.exitStatus, 0) << mol2.err;
  EXPECT_EQ(mol2.err.find("left out"), std::string::npos) << mol2.err;
  EXPECT_EQ(molecules(molconv({"--dump", "L.mol2"}, dir.path()).out), 20);
  const RunResult pdb = molconv({sd.string(), "L.pdb"}, dir.path());
  ASSERT_EQ(pdb.exitStatus, 0) << pdb.err;
  EXPECT_NE(pdb.err.find("the first was written, 19 more were left out"), std::string::npos) << pdb.err;
}

// An SD file written by RDKit with nameless records (a blank title each) and records of one name:
// each record is a molecule file of its own, named in record order, and the list holds every
// molecule as the file did, charges and all.
TEST(MolconvDocuments, NamelessAndRepeatedRecordsEachKeepAFileOfTheirOwn) {
  TempDir dir("qv-molconv-names");
  const fs::path sd = sourceRoot() / "formats/documents/tests/fixtures/nameless_and_repeated.sdf";
  const RunResult r = molconv({sd.string(), "N.qlst"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const struct {
    const char* file;
    const char* title;
    const char* charge;
  } expected[] = {
      {"untitled", "untitled", "0 1"}, {"untitled 2", "untitled 2", "1 1"},
      {"aspirin", "aspirin", "0 1"},   {"aspirin 2", "aspirin", "-1 1"},
      {"ASPIRIN 3", "ASPIRIN", "0 1"}, {"untitled 3", "untitled 3", "0 1"},
  };
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path() / "N.qlst"))
    files += e.path().extension() == ".qmol";
  EXPECT_EQ(files, 6);
  for (const auto& e : expected) {
    SCOPED_TRACE(e.file);
    const std::string text = readFile(dir.path() / "N.qlst" / (std::string(e.file) + ".qmol"));
    EXPECT_EQ(text.rfind("INPUT=", 0), 0u);
    EXPECT_NE(text.find(std::string("\n") + e.title + "\n" + e.charge + "\n"), std::string::npos);
  }
  const RunResult records = molconv({"--dump", sd.string()}, dir.path());
  const RunResult listed = molconv({"--dump", "N.qlst"}, dir.path());
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_EQ(listed.out, records.out);
}

// Property options given on the command line keep the isotopes of the records (SD "M  ISO"
// lines): they travel in the property input as WT=atom~mass, which the options used to replace, so
// heavy water's frequencies were those of water. A misspelt option is refused.
TEST(MolconvDocuments, PropertiesGivenOnTheCommandLineKeepTheRecordsIsotopes) {
  TempDir dir("qv-molconv-iso");
  const fs::path sd = sourceRoot() / "tests/reference/formats/fixtures/handmade.sdf";
  const RunResult r = molconv({"--keywords", "OPT PM3 FREQ", "--properties", "THERMO", sd.string(), "L.qlst"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  for (const auto& [molecule, isotopes] : {std::pair<const char*, const char*>{"heavy water", "WT=1~2 WT=3~2 \n"},
                                           {"13C methane", "WT=1~13 \n"}}) {
    SCOPED_TRACE(molecule);
    const std::string text = readFile(dir.path() / "L.qlst" / (std::string(molecule) + ".qmol"));
    EXPECT_NE(text.find("BEGINPROPIN\nC THERMO \n  " + std::string(isotopes) + "ENDPROPIN\n"), std::string::npos) << text;
    const RunResult d = molconv({"--dump", (dir.path() / "L.qlst" / (std::string(molecule) + ".qmol")).string()}, dir.path());
    EXPECT_NE(d.out.find(" iso=" + std::string(std::string(molecule) == "heavy water" ? "2" : "13")), std::string::npos) << d.out;
  }
  // A word that is no property option is refused before anything is written (it used to vanish
  // from the property input).
  const RunResult typo = molconv({"--properties", "ELCHARGE THERM0", sd.string(), "T.qlst"}, dir.path());
  EXPECT_EQ(typo.exitStatus, 1);
  EXPECT_NE(typo.err.find("\"THERM0\" is not a property option."), std::string::npos) << typo.err;
  EXPECT_FALSE(fs::exists(dir.path() / "T.qlst"));
}

}  // namespace

namespace {

// A package whose info holds water's density grid as an adjustable surface: --surfaces cuts it at
// its stored iso value (the reference marching cubes gave area 37.067), --iso at another.
TEST(MolconvDocuments, AdjustableSurfacesAreCutFromTheirGrids) {
  TempDir dir("qv-molconv-iso");
  const fs::path fixtures = sourceRoot() / "tests/reference/surfaces";
  const fs::path pkg = dir.path() / "pkg";
  fs::copy(fixtures / "water_package", pkg, fs::copy_options::recursive);
  fs::copy(fixtures / "water_density.vol", pkg / "gr_request.4");
  writeFile(pkg / "info", readFile(pkg / "info") +
                              "surface=density resolution=Medium dependent\ngr_request.3\n"
                              "volume=density resolution=Medium completed\ngr_request.4\n");
  auto adjustableLine = [&](std::vector<std::string> args) {
    const RunResult r = molconv(std::move(args), dir.path());
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const size_t at = r.out.find("surface=density resolution=Medium\t");
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  const std::string stored = adjustableLine({"--surfaces", "pkg"});
  EXPECT_NE(stored.find("iso 0.0020\tstrips 2162 0"), std::string::npos) << stored;
  const size_t area = stored.find("area ");
  ASSERT_NE(area, std::string::npos) << stored;
  EXPECT_NEAR(std::stod(stored.substr(area + 5)), 37.067, 0.37);
  const std::string retyped = adjustableLine({"--surfaces", "--iso", "0.02", "pkg"});
  EXPECT_NE(retyped.find("iso 0.0200\t"), std::string::npos) << retyped;
  EXPECT_EQ(retyped.find("strips 2162 "), std::string::npos) << retyped;
}

// A molecule file with a slice of water's density grid: --surfaces prints the slice's grid and
// the colour range it is shown with, from PVAL= or else the grid's own extremes, and leaves the
// file as it was.
TEST(MolconvDocuments, SlicesListTheirColourRange) {
  TempDir dir("qv-molconv-slice");
  const fs::path fixtures = sourceRoot() / "tests/reference/surfaces";
  const fs::path pkg = dir.path() / "pkg";
  fs::copy(fixtures / "water_package", pkg, fs::copy_options::recursive);
  fs::copy(fixtures / "water_density.vol", pkg / "gr_request.4");
  writeFile(pkg / "info",
            readFile(pkg / "info") + "volume=density resolution=Medium completed\ngr_request.4\n");
  qv::surfaces::Volume grid;
  FILE* f = std::fopen((fixtures / "water_density.vol").c_str(), "rb");
  ASSERT_TRUE(f);
  ASSERT_EQ(qv::surfaces::loadVolumeFile(grid, f, {}), 0);
  std::fclose(f);
  qv::surfaces::volumeExtremes(grid);
  char extremes[64];
  std::snprintf(extremes, sizeof extremes, "range %.4f %.4f", double(grid.minValue), double(grid.maxValue));
  const struct {
    const char* description;
    std::string range;
  } cases[] = {{"TYPE=slice~PROP=density~", extremes},
               {"TYPE=slice~PROP=density~PVAL=-0.5@1.25~", "range -0.5000 1.2500"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string file = "s" + std::to_string(++n) + ".qmol";
    {
      qv::documents::MolDoc doc;
      ASSERT_EQ(qv::documents::OpenMolDoc(doc, pkg.string()), 0);
      ASSERT_TRUE(qv::surfaces::addEntity(doc.surfaces, c.description,
                                          {"slice=density", "volume=density resolution=Medium completed"}));
      doc.setup.keywords = "SKIP HF 3-21G";  // a job that keeps what was computed
      doc.savePath = (dir.path() / file).string();
      ASSERT_EQ(qv::documents::SaveMacQuorvelFile(doc), 0);
    }
    const std::string before = readFile(dir.path() / file);
    const RunResult r = molconv({"--surfaces", file}, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const size_t at = r.out.find("slice=density");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_NE(line.find("\tcompleted\tslice 60 60 1\t" + c.range), std::string::npos) << line;
    EXPECT_EQ(readFile(dir.path() / file), before);
  }
}

// A surface request added on the command line is in every output that can hold it, read back as
// a pending surface; an output that cannot is refused before anything is written.
TEST(MolconvDocuments, SurfaceRequestsAreKeptOrRefusedByTheOutputKind) {
  TempDir dir("qv-molconv-request");
  writeFile(dir.path() / "w.xyz", "3\nwater\nO 0 0 0.1178\nH 0 0.7555 -0.4712\nH 0 -0.7555 -0.4712\n");
  const std::string request = "surface=density property=potential value=0.002 resolution=Medium";
  const struct {
    std::vector<std::string> out;
    bool kept;
  } cases[] = {{{"w.qmol"}, true},   {{"--out", "QINP", "pkg"}, true}, {{"l.qlst"}, true},
               {{"w.quorvel"}, true}, {{"w.qxf"}, false},              {{"c.qcol"}, false},
               {{"w.sdf"}, false},    {{"--out", "xyz", "w2.xyz"}, false}};
  for (const auto& c : cases) {
    const std::string written = c.out.back();
    SCOPED_TRACE(written);
    std::vector<std::string> args = {"--add-surface", request, "w.xyz"};
    args.insert(args.end(), c.out.begin(), c.out.end());
    const RunResult r = molconv(args, dir.path());
    if (!c.kept) {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_NE(r.err.find("cannot hold a surface request"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir.path() / written));
      continue;
    }
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const RunResult listed = molconv({"--surfaces", written}, dir.path());
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_NE(listed.out.find(request + "\tpending"), std::string::npos) << listed.out;
  }
  EXPECT_EQ(readFile(dir.path() / "pkg/info"), request + "  pending\ngr_request.1\n");
}

// A stored surface that is closed encloses its volume whatever way its strips turn: a 1.5 Angstrom
// cube as six strips, every face turned as seen from the positive side of its axis, no normals.
TEST(MolconvDocuments, AClosedStoredSurfaceEnclosesItsVolume) {
  TempDir dir("qv-molconv-cube");
  const fs::path pkg = dir.path() / "pkg";
  fs::copy(sourceRoot() / "tests/reference/surfaces/water_package", pkg, fs::copy_options::recursive);
  qv::graphfiles::SurfaceFile cube;
  cube.title = qv::graphfiles::plainTitle();
  cube.atoms.numbers = {8, 1, 1};
  cube.atoms.coordinates = {0, 0, 0.1178f, 0, 0.7555f, -0.4712f, 0, -0.7555f, -0.4712f};
  for (int a = 0; a < 3; ++a)
    for (float side : {-0.75f, 0.75f}) {
      cube.mesh.indices.push_back(4);
      for (const auto& [u, v] : {std::pair{-0.75f, -0.75f}, {0.75f, -0.75f}, {-0.75f, 0.75f}, {0.75f, 0.75f}}) {
        float p[3];
        p[a] = side, p[(a + 1) % 3] = u, p[(a + 2) % 3] = v;
        cube.mesh.points.insert(cube.mesh.points.end(), p, p + 3);
        cube.mesh.normals.insert(cube.mesh.normals.end(), {0, 0, 0});
        cube.mesh.values.push_back(0);
      }
    }
  writeFile(pkg / "cube.su", qv::graphfiles::join(qv::graphfiles::encodeSurface(cube)));
  writeFile(pkg / "info", "surface=density value=0.002 resolution=Medium completed\ncube.su\n");
  const RunResult r = molconv({"--surfaces", "pkg"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find("\tstrips 6 0\tvertices 24 0\tarea 13.5000\tvolume 3.3750"), std::string::npos) << r.out;
}

// A file of many small records is converted record by record: fifty thousand one-atom frames
// become fifty thousand SD records, in order, and the dump and SMILES print every one, while the
// converter stays within a bound set by the file (it took a gigabyte when it held every frame).
// The converter gives its readers its own alerts: a PDB ligand without CONECT records is asked
// about on stderr and gets its bonds, whether it is dumped as read or through a molecule
// document. RDKit 2022.09 (MolFromPDBFile, proximityBonding, hydrogens kept) finds 52 bonds.
TEST(MolconvDocuments, APdbWithoutBondsIsAskedThroughTheConvertersAlerts) {
  TempDir dir("qv-molconv");
  const fs::path pdb = sourceRoot() / "tests/reference/formats/fixtures/rdkit-data/1d4i_BEG.pdb";
  const std::vector<std::vector<std::string>> roads = {{"--dump", pdb.string()}, {pdb.string(), "beg.qmol"}};
  for (const auto& args : roads) {
    SCOPED_TRACE(args.back());
    const RunResult r = molconv(args, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.err.find("qv_molconv: Some bonds in \"1d4i_BEG\" appear to be missing. Add these bonds now? [Add Bonds]"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Added 52 bonds."), std::string::npos) << r.err;
  }
  const RunResult dumped = molconv({"--dump", "beg.qmol"}, dir.path());
  ASSERT_EQ(dumped.exitStatus, 0) << dumped.err;
  const RunResult read = molconv({"--dump", pdb.string()}, dir.path());
  EXPECT_EQ(dumped.out, read.out);
  EXPECT_NE(read.out.find("atoms 47\n"), std::string::npos);
}

TEST(MolconvDocuments, AFileOfManyFramesIsConvertedOneRecordAtATime) {
  TempDir dir("qv-molconv-frames");
  constexpr int kFrames = 50000;
  std::string xyz;
  for (int i = 0; i < kFrames; ++i) xyz += "1\nf" + std::to_string(i) + "\nH " + std::to_string(i) + " 0 0\n";
  writeFile(dir.path() / "many.xyz", xyz);
  const RunResult r = molconv({"many.xyz", "many.sdf"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const std::string sd = readFile(dir.path() / "many.sdf");
  size_t records = 0;
  for (size_t at = sd.find("$$$$"); at != std::string::npos; at = sd.find("$$$$", at + 4)) ++records;
  EXPECT_EQ(records, size_t(kFrames));
  EXPECT_LT(sd.find("\nf49998\n"), sd.find("\nf49999\n"));
  EXPECT_NE(sd.find("49999.0000    0.0000    0.0000 H"), std::string::npos);
  const RunResult smiles = molconv({"--smiles", "many.sdf"}, dir.path());
  ASSERT_EQ(smiles.exitStatus, 0) << smiles.err;
  EXPECT_EQ(std::count(smiles.out.begin(), smiles.out.end(), '\n'), kFrames);
  // Both printed: every dump first, then the SMILES, as for a file read whole.
  writeFile(dir.path() / "two.xyz", xyz.substr(0, xyz.find("\n1\nf2\n") + 1));
  const RunResult both = molconv({"--dump", "--smiles", "two.xyz"}, dir.path());
  ASSERT_EQ(both.exitStatus, 0) << both.err;
  EXPECT_LT(both.out.rfind("atoms"), both.out.find("[H]"));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 128 * 1024) << "kilobytes at the peak of the largest conversion";
#endif
}


// The atoms' coordinates of every record of an SD file, in order.
std::vector<std::vector<double>> sdCoordinates(const std::string& text) {
  std::vector<std::vector<double>> records;
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    if (line.rfind("$$$$", 0) != 0) {
      lines.push_back(line);
      continue;
    }
    std::vector<double> xyz;
    const int atoms = lines.size() > 3 ? std::stoi(lines[3].substr(0, 3)) : 0;
    for (int i = 0; i < atoms; ++i) {
      std::istringstream f(lines[4 + static_cast<size_t>(i)]);
      double x, y, z;
      f >> x >> y >> z;
      xyz.insert(xyz.end(), {x, y, z});
    }
    records.push_back(xyz);
    lines.clear();
  }
  return records;
}

// How far two geometries of one molecule are apart, whatever their place and turn: the RMS of
// the differences of their interatomic distances.
double rmsDistance(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size() / 3;
  double sum = 0;
  size_t pairs = 0;
  auto distance = [](const std::vector<double>& x, size_t i, size_t j) {
    return std::hypot(x[3 * i] - x[3 * j], x[3 * i + 1] - x[3 * j + 1], x[3 * i + 2] - x[3 * j + 2]);
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j, ++pairs) {
      const double d = distance(a, i, j) - distance(b, i, j);
      sum += d * d;
    }
  return pairs ? std::sqrt(sum / static_cast<double>(pairs)) : 0;
}

// --minimise: a SMILES file's molecules come out minimised with MMFF94 (the application's
// auto-optimize), not as built: minimised again to convergence they hardly move, where the
// built ones move far. Without it they are written as built.
TEST(MolconvDocuments, MinimiseGivesMinimisedMoleculesAndWithoutItTheBuiltOnes) {
  TempDir dir("qv-molconv-min");
  writeFile(dir.path() / "d.smi",
            "CC(=O)Nc1ccc(O)cc1 paracetamol\n"
            "Nc1ccc(cc1)S(=O)(=O)Nc1ccc(Cl)cc1 chlorosulfanilanilide\n"
            "CCOP(=O)(OCC)OCC triethylphosphate\n"
            "C[NH+](C)CCCN1c2ccccc2Sc2ccc(Cl)cc21 chlorpromazinium\n"
            "CC(C)Cc1ccc(cc1)C(C)C(=O)[O-] ibuprofenate\n");
  for (const auto& a : std::vector<std::vector<std::string>>{{"d.smi", "built.sdf"},
                                                             {"--minimise", "d.smi", "min.sdf"},
                                                             {"--minimise", "built.sdf", "built-min.sdf"},
                                                             {"--minimise", "min.sdf", "min-min.sdf"}}) {
    const RunResult r = molconv(a, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }
  const auto built = sdCoordinates(readFile(dir.path() / "built.sdf"));
  const auto minimised = sdCoordinates(readFile(dir.path() / "min.sdf"));
  const auto builtThenMinimised = sdCoordinates(readFile(dir.path() / "built-min.sdf"));
  const auto again = sdCoordinates(readFile(dir.path() / "min-min.sdf"));
  ASSERT_EQ(built.size(), 5u);
  ASSERT_EQ(minimised.size(), 5u);
  ASSERT_EQ(again.size(), 5u);
  ASSERT_EQ(builtThenMinimised.size(), 5u);
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(minimised[i].size(), built[i].size());
    EXPECT_GT(rmsDistance(built[i], minimised[i]), 0.05);
    EXPECT_GT(rmsDistance(built[i], builtThenMinimised[i]), 0.05);
    EXPECT_LT(rmsDistance(minimised[i], again[i]), 0.05);
  }
}

}  // namespace

namespace {

// A list of three waters made by qv_molconv.
void makeThreeWaters(const fs::path& dir) {
  std::string sd;
  for (const char* name : {"alpha", "beta", "gamma"})
    sd += std::string(name) +
          "\n  test      0101010000 3D\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
          "    0.0000    0.0000    0.1178 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
          "    0.0000    0.7555   -0.4712 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
          "    0.0000   -0.7555   -0.4712 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
          "  1  2  1  0\n  1  3  1  0\nM  END\n$$$$\n";
  writeFile(dir / "w.sdf", sd);
  ASSERT_EQ(molconv({"w.sdf", "L.qlst"}, dir).exitStatus, 0);
}

}  // namespace

// A damaged molecule file of a list: the others are converted, the file is named with its reason
// and what to do, and the run fails for what it left out.
TEST(MolconvDocuments, ADamagedMemberOfAListIsNamedAndTheRestConverted) {
  TempDir dir("qv-molconv-damaged");
  makeThreeWaters(dir.path());
  const fs::path beta = dir.path() / "L.qlst" / "beta.qmol";
  writeFile(beta, readFile(beta).substr(0, 120));
  const RunResult r = molconv({"L.qlst", "out.sdf"}, dir.path());
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("\"beta.qmol\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("could not be opened"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("move it out of the list's folder"), std::string::npos) << r.err;
  const std::string out = readFile(dir.path() / "out.sdf");
  EXPECT_EQ(std::count(out.begin(), out.end(), '$') / 4, 2) << out;
}

// A NUL byte in a column title of the sheet file: every header cell is printed, and no NUL.
TEST(MolconvDocuments, ANulInAColumnTitleLeavesTheSheetWhole) {
  TempDir dir("qv-molconv-sheet");
  makeThreeWaters(dir.path());
  const fs::path sheet = dir.path() / "L.qlst" / "sheet";
  std::string text = readFile(sheet);
  const std::string titles = std::string("BEGIN_COLUMN_TITLES\n\"\"Ma") + '\0' + "ss\"=@WEIGHT\"\n\"\"Two\"=2\"\nEND_COLUMN_TITLES\n";
  writeFile(sheet, text + titles);
  const RunResult r = molconv({"--sheet", "L.qlst"}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.find('\0'), std::string::npos);
  const std::string header = r.out.substr(0, r.out.find('\n'));
  EXPECT_NE(header.find("\tMass\tTwo"), std::string::npos) << header;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
}

// A coordinate a format's field cannot hold: refused naming the atom, nothing written.
TEST(MolconvDocuments, ACoordinateTooLargeForTheOutputIsRefusedNamingTheAtom) {
  TempDir dir("qv-molconv-huge");
  writeFile(dir.path() / "w.xyz", "3\nwater\nO 0 0 0.1178\nH 1e60 0.7555 -0.4712\nH 0 -0.7555 -0.4712\n");
  for (const char* out : {"w.sdf", "w.mol2", "w.pdb", "out.xyz"}) {
    SCOPED_TRACE(out);
    const RunResult r = molconv({"w.xyz", out}, dir.path());
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("atom 2 (H"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / out));
  }
}
