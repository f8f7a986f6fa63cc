// qv_property on job directories: a frequency job's property archive, and the status and reason
// of each way a run is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "qv/e2e/e2e.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "psi4_archive_reference.inc"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

struct PropJob {
  JobDir dir;
  RunResult result;
  std::string output, retCode, proparc;
};

const char* const kWaterDeck =
    "RHF 3-21G FREQ\nwater\n0 1\nO 0.0 0.0 0.0\nH 0.0 0.0 1.0\nH 0.0 1.0 0.0\nENDCART\n";

// The water fixture with a deck of these property lines (none: no property section); edit may
// change the job folder first.
RunOptions jobOptions(const JobDir& dir) {
  RunOptions options;
  options.args = {(dir.path / "input").string()};
  const std::string home = dir.root.path().string();
  options.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"},
                 {"KV", home + "/none"}, {"QUOR_KELVORC", home + "/none"}};
  options.timeout = std::chrono::seconds(120);
  return options;
}

void collect(PropJob& job) {
  for (auto [file, text] : {std::pair{"output", &job.output}, {"ret_code", &job.retCode}, {"proparc", &job.proparc}})
    if (fs::exists(job.dir.path / file)) *text = readFile(job.dir.path / file);
}

template <class Edit>
PropJob runProperty(const char* propLines, Edit edit) {
  PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
  std::string deck = kWaterDeck;
  if (propLines) deck += std::string("BEGINPROP\n") + propLines + "\nENDPROP\n";
  writeFile(job.dir.path / "input", deck + "ENDJOB\n");
  edit(job.dir.path);
  job.result = run(backendPath("qv_property"), jobOptions(job.dir));
  collect(job);
  return job;
}
// The status the run left in ret_code (the process's own status keeps only its low byte).
int retStatus(const PropJob& job) { return job.retCode.empty() ? -1 : std::atoi(job.retCode.c_str()); }

PropJob runProperty(const char* propLines) {
  return runProperty(propLines, [](const fs::path&) {});
}

}  // namespace

TEST(PropertyProgram, AFrequencyJobWritesItsThermochemistry) {
  const PropJob job = runProperty("THERMO PRINTLEV=1");
  ASSERT_TRUE(job.result.exited) << job.result.err;
  EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  EXPECT_NE(job.retCode.find("Successful completion"), std::string::npos) << job.retCode;
  const std::string all = job.output + job.result.out;
  EXPECT_NE(all.find("Point group: C2v"), std::string::npos) << all;
  EXPECT_NE(all.find("Basis set not found on Archive"), std::string::npos);  // the fixture holds no orbitals
  for (const char* name : {"FREQ_VAL", "FREQ_LAB", "H_TOT", "G_THERMO_0", "ZEROPOINT", "MOMENT_I_cm", "TOTAL_MASS",
                           "PROP_KEYWORDS", "SYM_STRING", "LogP_GC", "WEIGHT", "PROP_ISOTOPES"})
    EXPECT_NE(job.proparc.find(name), std::string::npos) << name << "\n" << job.proparc;
}

TEST(PropertyProgram, RefusedRunsEndWithTheirStatusAndReason) {
  struct Case {
    const char* lines;
    int status;
    const char* reason;
    const char* printed;
  };
  const Case cases[] = {
      // The return code carries what the output says.
      {nullptr, 503, "\nUnable to find Property keyword section\n",
       "Unable to find Property keyword section"},
      {"NOSUCHWORD", 1, "\nUnrecognizable keyword: NOSUCHWORD\n", "Unrecognizable keyword: NOSUCHWORD"},
      {"MAXPROPWEIGHT=0", 1, "Bad argument for MAXPROPWEIGHT keyword", ""},
      // A temperature past the double range is no temperature.
      {"THERMO TEMPERATURE=1.E999", 1,
       "Error while attempting to convert \"1.E999\" to a floating point number",
       "Error while attempting to convert \"1.E999\" to a floating point number"},
      {"GXTHERMO=401", 1, "\nERROR: Bad Gx method 40 (1)\n", "Bad Gx method 40 (1)"},
      {"GXTHERMO=T1", 1, "\nERROR: T recipe parameters (Tscale1.qvp) are not in this installation\n",
       "T recipe parameters (Tscale1.qvp) are not in this installation"},
      {"GXTHERMO=201", 1, "\nERROR: G2 recipe without its components: zero-point energy",
       "G2 recipe without its components: zero-point energy"},
      // Isotopes the run cannot place: the masses would be another molecule's.
      {"THERMO WT=999~9999", 1, "\nInvalid atom number, 999\n", "Invalid atom number,  999"},
      {"THERMO WT=1~nan", 1, "\nInvalid atomic number/isotope pair for atom # 1 ( 0)\n",
       "Invalid atomic number/isotope pair for atom #   1 ( 0)"},
      {"THERMO WT=1~9999", 1, "\nNo isotope of mass number 9999 for atom 1\n",
       "No isotope of mass number 9999 for atom 1"},
  };
  const std::string archive = readFile(fs::path(qv::e2e::sourceRoot()) / "backend/property/tests/fixtures/water.qmol_Fld/archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines ? c.lines : "(no property section)");
    const PropJob job = runProperty(c.lines);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, c.status & 0xff) << job.output << job.result.out;
    EXPECT_EQ(retStatus(job), c.status) << job.retCode;
    EXPECT_NE(job.retCode.find(c.reason), std::string::npos) << job.retCode;
    EXPECT_NE((job.output + job.result.out).find(c.printed), std::string::npos) << job.output << job.result.out;
    EXPECT_EQ(readFile(job.dir.path / "archive"), archive);
    EXPECT_EQ(job.proparc.find("GX_STEPS_COMPLETED"), std::string::npos);
  }
  {
    // A reference check that fails with the stop asked for.
    const PropJob job = runProperty("THERMO TESTPROPS=2", [](const fs::path& dir) {
      writeFile(dir / "cell", "BEGIN_CELL\nREFERENCE_E=-47000.0\nEND_CELL\n");
    });
    EXPECT_EQ(retStatus(job), 77) << job.output << job.result.out;
    EXPECT_NE(job.retCode.find("QA: Error when comparing references"), std::string::npos) << job.retCode;
  }
  struct ArchiveCase {
    const char* name;
    int status;
    const char* reason;
    const char* printed;
  };
  const ArchiveCase archives[] = {
      {"missing", 502, "No archive found", "Unable to find the archive file"},
      {"truncated", 1, "Bad archive", "Error reading archive.  loc =  5"},
      {"no atoms", 101, "Bad Archive", "No atoms in input file."},
      {"nan geometry", 1, "Bad archive", "Error reading archive.  loc =  5"},
      {"1e308 geometry", 1, "Bad archive", "Error reading archive.  loc =  5"},
      // The general failure text gives way to the message printed last.
      {"nan hessian", 1, "Hessian in Archive incompatible with current system", "not a finite number"},
      {"no hessian", 1, "No Hessian information found in Archive", "No Hessian information found in Archive"},
  };
  // The first coordinate of the first atom (14 columns from column 4), or the Hessian's first value.
  auto spoil = [](const std::string& name, std::string text) {
    const std::size_t geometry = text.find("GEOMETRY\n") + 9;
    const std::size_t hessian = text.find("HESSIAN");
    if (name == "nan geometry")
      text.replace(geometry + 3, 14, "           nan");
    else if (name == "1e308 geometry")
      text.replace(geometry + 3, 14, "        1e+308");
    else if (name == "nan hessian")
      text.replace(text.find("\n", text.find("\n", hessian) + 1) + 1, 19, "                nan");
    else if (name == "no hessian")
      text.erase(hessian);
    return text;
  };
  for (const ArchiveCase& c : archives) {
    SCOPED_TRACE(c.name);
    const PropJob job = runProperty("THERMO", [&](const fs::path& dir) {
      const std::string text = readFile(dir / "archive");
      if (std::string(c.name) == "missing") fs::remove(dir / "archive");
      else if (std::string(c.name) == "truncated") writeFile(dir / "archive", text.substr(0, text.find("GEOMETRY") + 20));
      else if (std::string(c.name) == "no atoms")
        writeFile(dir / "archive",
                  "no atoms\n\n   0   0   0   0   0   1   0   0 RHF      3-21G           NOOPT    FREQ C1 "
                  "\nGEOMETRY\n");
      else
        writeFile(dir / "archive", spoil(c.name, text));
    });
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, c.status & 0xff) << job.output << job.result.out;
    EXPECT_EQ(retStatus(job), c.status) << job.retCode;
    EXPECT_NE(job.retCode.find(c.reason), std::string::npos) << job.retCode;
    EXPECT_NE((job.output + job.result.out).find(c.printed), std::string::npos) << job.output << job.result.out;
    if (std::string(c.name) != "missing") {
      EXPECT_EQ(job.proparc.find("FREQ_VAL"), std::string::npos);
    }
  }
}

// THERMO on a job that ran no frequencies (an optimisation's archive, with or without the update
// Hessian it may keep): the note says where frequencies are asked for, the job's other properties
// stand and the run succeeds. With FREQ on the job line a missing Hessian stays a failure (above).
TEST(PropertyProgram, ThermochemistryWithoutAFrequencyJobIsANoteNotAFailure) {
  for (const bool keepHessian : {true, false}) {
    SCOPED_TRACE(keepHessian ? "update Hessian kept" : "no Hessian");
    const PropJob job = runProperty("THERMO ELCHARGE", [&](const fs::path& dir) {
      std::string deck = readFile(dir / "input");
      deck.replace(0, deck.find('\n'), "OPT RHF 3-21G");
      writeFile(dir / "input", deck);
      std::string text = readFile(dir / "archive");
      const std::size_t label = text.find("NOOPT    FREQ");
      text.replace(label, 13, "OPT          ");
      if (!keepHessian) text.erase(text.find("HESSIAN"));
      writeFile(dir / "archive", text);
    });
    ASSERT_TRUE(job.result.exited) << job.result.err;
    EXPECT_EQ(retStatus(job), 0) << job.retCode << job.output;
    EXPECT_NE(job.output.find("Frequencies must be set in the Setup/Method dialog box"), std::string::npos)
        << job.output;
    EXPECT_EQ(job.proparc.find("FREQ_VAL"), std::string::npos);
    EXPECT_NE(job.proparc.find("WEIGHT"), std::string::npos) << job.proparc;
  }
}

// A keyword text over continuation lines (each "C " line is followed by another, as the
// conformer program writes its sub-jobs' decks) reads like the one-line text: FREQ on the last line
// still asks for frequencies, and the atom lines (WT=2~2: the first hydrogen) are where they are.
TEST(PropertyProgram, AKeywordTextOnContinuationLinesReadsLikeOneLine) {
  const char* const keywordTexts[] = {"RHF 3-21G FREQ\n", "C  RHF 3-21G\nFREQ\n", "c  RHF\nC  3-21G\nFREQ\n"};
  std::string first;
  for (const char* keywords : keywordTexts) {
    SCOPED_TRACE(keywords);
    const PropJob job = runProperty(nullptr, [&](const fs::path& dir) {
      writeFile(dir / "input", std::string(keywords) +
                                   "water\n0 1\nO 0.0 0.0 0.0\nH 0.0 0.0 1.0\nH 0.0 1.0 0.0\nENDCART\n"
                                   "BEGINPROP\nWT=2~2 PRINTLEV=1\nENDPROP\nENDJOB\n");
    });
    EXPECT_EQ(retStatus(job), 0) << job.output << job.retCode;
    EXPECT_NE(job.proparc.find("FREQ_VAL"), std::string::npos) << job.proparc;
    EXPECT_EQ(job.output.find("Invalid atom number"), std::string::npos) << job.output;
    if (first.empty())
      first = job.proparc;
    else
      EXPECT_EQ(job.proparc, first);
  }
}

TEST(PropertyProgram, OrbitalsOfAnAbInitioArchiveCarryTheirSymmetryLabels) {
  // The ab initio back end writes water's RHF/3-21G archive; the properties step labels its orbitals.
  PropJob job{makeJobDir("tests/e2e/abinitio/water_energy.qmol_Fld"), {}, {}, {}, {}};
  const std::string deck = readFile(job.dir.path / "input");
  writeFile(job.dir.path / "input", "RHF 3-21G" + deck.substr(deck.find('\n')));
  const RunResult scf = run(backendPath("qv_abinitio"), jobOptions(job.dir));
  ASSERT_TRUE(scf.exited);
  ASSERT_EQ(scf.exitStatus, 0) << scf.out;
  const std::string body = deck.substr(deck.find('\n'));
  writeFile(job.dir.path / "input", "RHF 3-21G" + body.substr(0, body.find("ENDJOB")) + "BEGINPROP\nORBE\nENDPROP\nENDJOB\n");
  fs::remove(job.dir.path / "output");
  job.result = run(backendPath("qv_property"), jobOptions(job.dir));
  collect(job);
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  const std::string all = job.output + job.result.out;
  for (const char* name : {"MULLIKEN", "NPA", "DIPOLE_VEC"}) EXPECT_NE(job.proparc.find(name), std::string::npos) << name;
  // Occupied orbitals 1a1 2a1 1b2 3a1 1b1, then the list's HOMO mark on the fifth.
  std::vector<std::string> labels;
  for (std::size_t at = all.find("Label"); at != std::string::npos && labels.size() < 6;) {
    at = all.find('\n', at);
    if (at == std::string::npos) break;
    const std::string line = all.substr(at + 1, all.find('\n', at + 1) - at - 1);
    if (line.size() < 14) break;
    labels.push_back(line.substr(11, 3));
    ++at;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"A1 ", "A1 ", "B2 ", "A1 ", "B1 ", "A1 "})) << all;
  EXPECT_NE(job.proparc.find("MO_ENERGY_SYM"), std::string::npos);
}

TEST(PropertyProgram, ASecondRunKeepsUnchangedThermochemistry) {
  PropJob job = runProperty("THERMO");
  ASSERT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  EXPECT_NE((job.output + job.result.out).find("Standard Thermodynamic quantities"), std::string::npos);
  const std::string first = job.proparc;
  // Same keywords again: the frequencies are not analysed again and the entries stay.
  fs::remove(job.dir.path / "output");
  job.result = run(backendPath("qv_property"), jobOptions(job.dir));
  collect(job);
  ASSERT_EQ(job.result.exitStatus, 0);
  EXPECT_EQ((job.output + job.result.out).find("Standard Thermodynamic quantities"), std::string::npos);
  for (const char* name : {"THERMO_INFO", "ZEROPOINT", "G_THERMO", "H_TOT", "S_TOT"})
    EXPECT_NE(job.proparc.find(name), std::string::npos) << name;
  // A deuterium on the second input line: new isotopes, frequencies analysed again.
  const std::string deck = readFile(job.dir.path / "input");
  writeFile(job.dir.path / "input", deck.substr(0, deck.find("THERMO")) + "THERMO WT=2~2" + deck.substr(deck.find("THERMO") + 6));
  fs::remove(job.dir.path / "output");
  job.result = run(backendPath("qv_property"), jobOptions(job.dir));
  collect(job);
  ASSERT_EQ(job.result.exitStatus, 0);
  const std::string all = job.output + job.result.out;
  EXPECT_NE(all.find("New isotopes found.  Recalculating frequencies."), std::string::npos) << all;
  EXPECT_NE(all.find("Standard Thermodynamic quantities"), std::string::npos);
}

namespace {
struct Psi4Vib {
  const char* folder;
  int multiplicity;
  std::vector<double> frequencies, intensities, rotational, dipderiv, at298, at500;
};
#include "psi4_vib_reference.inc"
}  // namespace

TEST(PropertyProgram, DipoleDerivativesOfAnEarlierStepGiveIntensities) {
  // The property archive an earlier step left holds DIPDERIV (psi4's, as the fixture's table has it).
  const PropJob job = runProperty("THERMO", [](const fs::path& dir) {
    qv::io::PropDict dict;
    qv::io::addPropertyTo("DIPDERIV", 9, 3, 4, k_water.dipderiv.data(), "X", &dict);
    std::FILE* f = std::fopen((dir / "proparc").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::int32_t written = 0;
    qv::io::writePropArc(dict.get(), f, &written);
    std::fclose(f);
  });
  ASSERT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  const std::size_t at = job.proparc.find("IR_INTENS");
  ASSERT_NE(at, std::string::npos) << job.proparc;
  // The bend's intensity as psi4 has it, within the precision of the archive's text.
  EXPECT_NE(job.proparc.find("79.9", at), std::string::npos) << job.proparc.substr(at, 200);
}

TEST(PropertyProgram, AnAbInitioFrequencyJobMatchesPsi4) {
  // Water at psi4's HF/3-21G geometry: the ab initio back end's Hessian (differences of analytic
  // gradients in our 3-21G), then the properties step; psi4's wavenumbers are in the fixture table.
  PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
  fs::remove(job.dir.path / "archive");
  const std::string molecule =
      "water\n0 1\nO 0.0 0.0 0.1985468\nH 0.0 1.4748632 -0.8792734\nH 0.0 -1.4748632 -0.8792734\nENDCART\n";
  writeFile(job.dir.path / "input", "RHF 3-21G FREQ UNITS=AU\n" + molecule + "ENDJOB\n");
  const RunResult scf = run(backendPath("qv_abinitio"), jobOptions(job.dir));
  ASSERT_TRUE(scf.exited);
  ASSERT_EQ(scf.exitStatus, 0) << scf.out << readFile(job.dir.path / "output");
  writeFile(job.dir.path / "input", "RHF 3-21G FREQ UNITS=AU\n" + molecule + "BEGINPROP\nTHERMO\nENDPROP\nENDJOB\n");
  fs::remove(job.dir.path / "output");
  job.result = run(backendPath("qv_property"), jobOptions(job.dir));
  collect(job);
  ASSERT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
  // FREQ_VAL: the count line, then one value a line.
  const std::size_t at = job.proparc.find("FREQ_VAL");
  ASSERT_NE(at, std::string::npos) << job.proparc;
  std::istringstream in(job.proparc.substr(at));
  std::string word;
  std::vector<double> nu;
  in >> word;
  while (in >> word && nu.size() < 4) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0' && word.find('.') != std::string::npos) nu.push_back(v);
  }
  ASSERT_GE(nu.size(), 3u) << job.proparc.substr(at, 300);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(nu[i], k_water.frequencies[i], 1.0) << i;
}

namespace {

// A property archive's entries.
qv::io::PropDict readProparc(const fs::path& proparc) {
  qv::io::PropDict dict;
  std::FILE* f = std::fopen(proparc.c_str(), "r");
  if (!f) return dict;
  std::int32_t count = 0;
  qv::io::parsePropArc(f, &dict, &count, nullptr);
  std::fclose(f);
  return dict;
}
bool hasProp(const fs::path& proparc, const char* name) {
  const qv::io::PropDict dict = readProparc(proparc);
  return dict && qv::io::findProp(name, dict.get()) != nullptr;
}
// The numbers of one entry.
std::vector<double> propValues(const fs::path& proparc, const char* name) {
  const qv::io::PropDict dict = readProparc(proparc);
  const qv::io::PropEntry* e = dict ? qv::io::findProp(name, dict.get()) : nullptr;
  if (!e) return {};
  return e->cls == 1 ? std::vector<double>{e->value} : e->values;
}

// The deck of a molecule of the psi4 table (6-31G*, bohr, in place).
std::string moleculeDeck(const char* name) {
  struct Deck {
    const char* name;
    const char* text;
  };
  static const Deck decks[] = {
      {"water", "RHF 6-31G* NOMOVE UNITS=AU CONVERGE=1.0E-10\nwater\n0 1\nO 0.0 0.0 0.2217\nH 0.0 1.4309 -0.8867\n"
                "H 0.0 -1.4309 -0.8867\nENDCART\n"},
      {"ammonia", "RHF 6-31G* NOMOVE UNITS=AU CONVERGE=1.0E-10\nammonia\n0 1\nN 0.0 0.0 0.0\nH 1.772 0.0 -0.7211\n"
                  "H -0.886 1.5346 -0.7211\nH -0.886 -1.5346 -0.7211\nENDCART\n"},
      {"amidogen", "UHF 6-31G* NOMOVE UNITS=AU CONVERGE=1.0E-10\namidogen\n0 2\nN 0.0 0.0 0.2837\n"
                   "H 0.0 1.5193 -0.9849\nH 0.0 -1.5193 -0.9849\nENDCART\n"},
      {"benzene", "RHF STO-3G\nbenzene\n0 1\nC 1.39 0.0 0.0\nC 0.695 1.203775 0.0\nC -0.695 1.203775 0.0\n"
                  "C -1.39 0.0 0.0\nC -0.695 -1.203775 0.0\nC 0.695 -1.203775 0.0\nH 2.47 0.0 0.0\n"
                  "H 1.235 2.139083 0.0\nH -1.235 2.139083 0.0\nH -2.47 0.0 0.0\nH -1.235 -2.139083 0.0\n"
                  "H 1.235 -2.139083 0.0\nENDCART\n"},
      {"water_pure", "RHF 6-31G* PURED NOMOVE UNITS=AU CONVERGE=1.0E-10\nwater\n0 1\nO 0.0 0.0 0.2217\n"
                     "H 0.0 1.4309 -0.8867\nH 0.0 -1.4309 -0.8867\nENDCART\n"},
      {"water_mp2", "MP2 3-21G NOMOVE UNITS=AU CONVERGE=1.0E-10\nwater\n0 1\nO 0.0 0.0 0.2217\n"
                    "H 0.0 1.4309 -0.8867\nH 0.0 -1.4309 -0.8867\nENDCART\n"},
      {"water_mp2den", "MP2DEN 3-21G NOMOVE UNITS=AU CONVERGE=1.0E-10\nwater\n0 1\nO 0.0 0.0 0.2217\n"
                       "H 0.0 1.4309 -0.8867\nH 0.0 -1.4309 -0.8867\nENDCART\n"},
      // 5e-5 bohr off C2v: the properties run finds the group but leaves the atoms.
      {"water_off_c2v", "RHF 6-31G* NOMOVE UNITS=AU CONVERGE=1.0E-10\nwater\n0 1\nO 0.0 0.0 0.2217\n"
                        "H 0.0 1.4309 -0.8867\nH 0.0 -1.43095 -0.8867\nENDCART\n"},
      // y of the second and third hydrogens 2.2e-5 bohr off C3v, which the properties run finds.
      {"hydronium_off_c3v", "RHF 6-31G* NOMOVE UNITS=AU CONVERGE=1.0E-10\nhydronium\n1 1\nO 0.0 0.0 0.1283124\n"
                            "H 1.7530988 0.0 -0.5941299\nH -0.8765494 1.5182059 -0.5941299\n"
                            "H -0.8765494 -1.5182059 -0.5941299\nENDCART\n"},
  };
  for (const Deck& d : decks)
    if (std::string(d.name) == name) return d.text;
  return {};
}

// qv_abinitio's archive of the molecule in a fresh job folder.
PropJob abinitioJob(const char* name) {
  PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
  fs::remove(job.dir.path / "archive");
  writeFile(job.dir.path / "input", moleculeDeck(name) + "ENDJOB\n");
  const RunResult scf = run(backendPath("qv_abinitio"), jobOptions(job.dir));
  EXPECT_TRUE(scf.exited && scf.exitStatus == 0) << scf.out << readFile(job.dir.path / "output");
  return job;
}

// qv_property on the job's archive with this deck head and these property lines (no earlier
// output; the property archive kept only when keep is set).
void propertyRunDeck(PropJob& job, const std::string& head, const std::string& propLines, bool keepProparc = true) {
  writeFile(job.dir.path / "input", head + "BEGINPROP\n" + propLines + "\nENDPROP\nENDJOB\n");
  for (const char* file : {"output", "proparc", "ret_code"})
    if (!keepProparc || std::string(file) != "proparc") fs::remove(job.dir.path / file);
  job.output.clear();
  job.proparc.clear();
  job.retCode.clear();
  job.result = run(backendPath("qv_property"), jobOptions(job.dir));
  collect(job);
}
void propertyRun(PropJob& job, const char* name, const std::string& propLines) {
  propertyRunDeck(job, moleculeDeck(name), propLines, false);
}

PropJob abinitioThenProperty(const char* name, const std::string& propLines) {
  PropJob job = abinitioJob(name);
  propertyRun(job, name, propLines);
  return job;
}

}  // namespace

TEST(PropertyProgram, PopulationsAndDipoleOfAnAbInitioArchiveMatchPsi4) {
  // psi4's Mulliken charges, dipole and <S^2> of the same SCF in our basis (the table's header
  // names the settings); the archive carries the orbitals to 1e-10 relative.
  for (const Psi4ArchiveCase& c : k_psi4ArchiveCases) {
    SCOPED_TRACE(c.name);
    const PropJob job = abinitioThenProperty(c.name, "PRINTLEV=1");
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
    const fs::path proparc = job.dir.path / "proparc";
    // The same SCF: the archive's energy (kcal/mol in E_KCAL) is psi4's.
    const std::vector<double> e = propValues(proparc, "E_KCAL");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NEAR(e[0] * 0.0015936012188902426, c.energy, 1e-7);
    const std::vector<double> q = propValues(proparc, "MULCHARGES");
    ASSERT_EQ(q.size(), c.mulliken.size()) << job.proparc;
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], c.mulliken[i], 5e-6) << "atom " << i + 1;
    const std::vector<double> d = propValues(proparc, "DIPOLE_VEC");
    ASSERT_EQ(d.size(), 3u) << job.proparc;
    // Stored in debye, 2.5418 to the atomic unit.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[static_cast<std::size_t>(k)] / 2.5418, c.dipole[k], 5e-6) << "component " << k;
    // Natural charges sum to the molecule's charge.
    const std::vector<double> npa = propValues(proparc, "NATCHARGES");
    ASSERT_EQ(npa.size(), c.mulliken.size());
    double total = 0;
    for (double v : npa) total += v;
    EXPECT_NEAR(total, 0.0, 1e-5);
    if (std::string(c.name) == "water") {
      // psi4 1.3.2's potential of this SCF at our fitting points (resolution 1, shells to 5.5 bohr),
      // fitted by numpy's SVD (threshold 1e-5): tests/reference/esp/psi4_esp_reference.py.
      const double fit[3] = {-8.11407997517870960e-01, 4.05703998758935425e-01, 4.05703998758935536e-01};
      const std::vector<double> esp = propValues(proparc, "ESPCHARGES");
      ASSERT_EQ(esp.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(esp[i], fit[i], 1e-6) << "atom " << i + 1;
    }
    const std::string all = job.output + job.result.out;
    const std::size_t at = all.find("<S**2> =");
    if (c.s2 != 0.0) {
      ASSERT_NE(at, std::string::npos) << all;
      EXPECT_NEAR(std::atof(all.c_str() + at + 8), c.s2, 1e-4) << all.substr(at, 40);
    } else {
      EXPECT_EQ(at, std::string::npos);
    }
  }
}

struct IonCase {
  const char* name;
  int charge, multiplicity;
  double energy;  // hartree
  std::vector<double> mulliken;
  std::vector<double> mayer, wiberg;  // valencies; empty for an open shell
  const char* atoms;                  // "El x y z" lines, bohr
};
const IonCase kIonCases[] = {
#include "psi4_ion_populations.inc"
};

// The numbers of the k-th "Atomic Valencies" table of the output (0: Mulliken, 1: Lowdin).
std::vector<double> printedValencies(const std::string& out, int k) {
  std::size_t at = 0;
  for (int i = 0; i <= k; ++i) {
    at = out.find("   Atomic Valencies", at == 0 ? 0 : at + 1);
    if (at == std::string::npos) return {};
  }
  std::istringstream lines(out.substr(out.find("--------", at)));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::vector<double> v;
  while (std::getline(lines, line) && !line.empty()) {
    // A row is a label and one number; a note may follow the table without a blank line.
    char label[32];
    double x = 0.0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%31s %lf %n", label, &x, &used) != 2 || line[static_cast<std::size_t>(used)] != '\0')
      break;
    v.push_back(x);
  }
  return v;
}

TEST(PropertyProgram, ChargesOfIonsZwitterionsAndRadicalIonsMatchPsi4AndAddUpToTheCharge) {
  // Cation, anion, zwitterion, a neutral drug-sized molecule and a radical cation: each atom's
  // Mulliken charge is psi4's, the Mulliken and natural charges add up to the molecule's, and the
  // Mayer and Wiberg-Lowdin valencies of the closed shells are psi4's.
  for (const IonCase& c : kIonCases) {
    SCOPED_TRACE(c.name);
    PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
    fs::remove(job.dir.path / "archive");
    const std::string head = std::string(c.multiplicity == 1 ? "RHF" : "UHF") +
                             " 3-21G NOMOVE UNITS=AU CONVERGE=1.0E-10\n" + c.name + "\n" +
                             std::to_string(c.charge) + " " + std::to_string(c.multiplicity) + "\n" + c.atoms +
                             "\nENDCART\n";
    writeFile(job.dir.path / "input", head + "ENDJOB\n");
    const RunResult scf = run(backendPath("qv_abinitio"), jobOptions(job.dir));
    ASSERT_TRUE(scf.exited && scf.exitStatus == 0) << scf.out << readFile(job.dir.path / "output");
    propertyRunDeck(job, head, "BONDORDER=3 PRINTLEV=1", false);
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    const fs::path proparc = job.dir.path / "proparc";
    const std::vector<double> e = propValues(proparc, "E_KCAL");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NEAR(e[0] * 0.0015936012188902426, c.energy, 1e-7);
    for (const auto& [k, psi4] : {std::pair{0, &c.mayer}, {1, &c.wiberg}}) {
      if (psi4->empty()) continue;
      const std::vector<double> v = printedValencies(job.output, k);
      ASSERT_EQ(v.size(), psi4->size()) << job.output;
      // Printed to six decimals.
      for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(v[i], (*psi4)[i], 2e-6) << (k ? "Lowdin " : "Mayer ") << i + 1;
    }
    const std::vector<double> q = propValues(proparc, "MULCHARGES");
    ASSERT_EQ(q.size(), c.mulliken.size()) << job.proparc;
    double mulliken = 0.0, natural = 0.0;
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_NEAR(q[i], c.mulliken[i], 5e-6) << "atom " << i + 1;
      mulliken += q[i];
    }
    EXPECT_NEAR(mulliken, c.charge, 1e-6);
    const std::vector<double> npa = propValues(proparc, "NATCHARGES");
    ASSERT_EQ(npa.size(), q.size());
    for (double v : npa) natural += v;
    EXPECT_NEAR(natural, c.charge, 1e-5);
  }
}

TEST(PropertyProgram, OrbitalsAreEvaluatedAtTheGeometryTheyWereComputedAt) {
  // The archive's atoms are a little off their point group; the properties run looks for symmetry
  // (no NOMOVE) and finds it, but the overlap is that of the archived atoms, so the electron count
  // and the charges are the SCF's. The overlap built over the group's images was that of the
  // symmetrised atoms: the hydronium cation's charges then summed to 0.9999953, 2.8e-6 off psi4's.
  for (const Psi4ArchiveCase& c : k_psi4UnmovedCases) {
    SCOPED_TRACE(c.name);
    PropJob job = abinitioJob(c.name);
    std::string head = moleculeDeck(c.name);
    head.erase(head.find("NOMOVE "), 7);
    propertyRunDeck(job, head, "POP MULPOP PRINTLEV=1", false);
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
    EXPECT_EQ(job.output.find("Point group: C1"), std::string::npos) << "the group is found";
    const fs::path proparc = job.dir.path / "proparc";
    const std::vector<double> q = propValues(proparc, "MULCHARGES");
    ASSERT_EQ(q.size(), c.mulliken.size()) << job.proparc;
    double total = 0, charge = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_NEAR(q[i], c.mulliken[i], 1e-6) << "atom " << i + 1;
      total += q[i];
      charge += c.mulliken[i];
    }
    // Tr(PS) = N: the charges (7 decimals each) add up to the molecule's charge.
    EXPECT_NEAR(total, std::round(charge), 3e-7);
    const std::vector<double> npa = propValues(proparc, "NATCHARGES");
    ASSERT_EQ(npa.size(), c.mulliken.size());
    double natural = 0;
    for (double v : npa) natural += v;
    EXPECT_NEAR(natural, std::round(charge), 3e-7);
    if (charge != 0.0) continue;  // an ion's dipole depends on the origin
    const std::vector<double> d = propValues(proparc, "DIPOLE_VEC");
    ASSERT_EQ(d.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[static_cast<std::size_t>(k)] / 2.5418, c.dipole[k], 5e-6) << k;
  }
}

TEST(PropertyProgram, WaveFunctionKeywordsDecideWhatIsComputedStoredAndPrinted) {
  struct Case {
    const char* lines;
    std::vector<const char*> stored, absent, printed;
  };
  const Case cases[] = {
      // No correlated density in an RHF archive: no wave-function analysis, the rest goes on.
      {"POSTHF", {"E_KCAL", "MOMENT_I", "WEIGHT"}, {"MULLIKEN", "NPA", "DIPOLE_VEC"},
       {"Post HF density not available.", "HF density."}},
      {"NOPOP", {"MULLIKEN", "DIPOLE_VEC"}, {"NPA", "NBO_INFO"}, {}},
      // Printed populations bring the dipole back.
      {"POP NOMULPOP NODIPOLE", {"NPA", "DIPOLE_VEC"}, {"MULLIKEN"}, {"Natural Atomic Populations and Charges"}},
      // Charges fitted to the potential by default; not with NOELCHARGE, nor above MAXPROPWEIGHT.
      {"", {"ESPCHARGES", "CHELP_RMS", "MULLIKEN", "CPKVOLUME", "CPKAREA", "OVALITY", "ATOMIC_CPK_AREA"}, {}, {}},
      {"NOELCHARGE", {"MULLIKEN"}, {"ESPCHARGES"}, {}},
      {"MAXPROPWEIGHT=0.3", {"MULLIKEN"}, {"ESPCHARGES"}, {}},
      {"MAXPROPWEIGHT=10", {"MULLIKEN"}, {"ESPCHARGES"}, {"Expensive property calculations not done"}},
      {"NOMULPOP NOPOP NODIPOLE", {"E_KCAL"}, {"MULLIKEN", "NPA", "DIPOLE_VEC"}, {}},
      // The NBO tables in their order: NAO and NAO-to-NBO matrices inside the analysis, the
      // coefficients over the basis functions after it.
      {"NBO PRINTNBO", {"NBO_INFO", "NPA", "MULLIKEN"}, {},
       {"NAO Transformation Matrix", "NAO-to-NBO Transformation Matrix", "Natural Bond Orbital Coefficients"}},
      {"PRINTOVERLAP", {"MULLIKEN"}, {}, {"Overlap Matrix"}},
      // The ab initio back end archived this in-place geometry as C1.
      {"PRINTLEV=2", {"MULLIKEN"}, {}, {"Molecule (C2V) and archive (C1 ) have different symmetry"}},
      {"PRINTCOORDS", {"PRINT_COORDS"}, {},
       {"Use of molecular symmetry enabled", "Electrons:          10", "Point Group = CNV Order =  2 Nsymop =  4"}},
      {"PRINTCOORDS NOMOVE", {"PRINT_COORDS", "MULLIKEN"}, {},
       {"Use of molecular symmetry disabled", "Point Group = C1  Order =  1 Nsymop =  1"}},
      {"PRINTCOORDS NOSYMTRY TIDYSYM", {"PRINT_COORDS", "MULLIKEN"}, {},
       {"Use of molecular symmetry disabled (tidysym performed)", "Point Group = C1  Order =  1 Nsymop =  1"}},
      {"LOGP=VILLAR", {"MULLIKEN", "LogP_GC"}, {"LogP_V"},
       {"Atomic valencies and free valencies", " Villar calculation cannot use D-orbitals"}},
      {"LOGP=VILLAR NODIPOLE", {"MULLIKEN"}, {"LogP_V"},
       {"The Villar method of LogP requires that both", "dipole moment and mulliken charges are calculated"}},
  };
  PropJob job = abinitioJob("water");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    propertyRun(job, "water", c.lines);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 0) << job.output << job.result.out;
    for (const char* name : c.stored) EXPECT_TRUE(hasProp(job.dir.path / "proparc", name)) << name;
    for (const char* name : c.absent) EXPECT_FALSE(hasProp(job.dir.path / "proparc", name)) << name;
    std::size_t at = 0;
    for (const char* text : c.printed) {
      at = job.output.find(text, at);
      EXPECT_NE(at, std::string::npos) << text << "\n" << job.output;
      if (at == std::string::npos) break;
    }
  }
  // The NBO coefficient table: water's 19 functions in blocks of five columns.
  propertyRun(job, "water", "NBO PRINTNBO");
  const std::size_t at = job.output.find("Natural Bond Orbital Coefficients");
  ASSERT_NE(at, std::string::npos);
  const std::string table = job.output.substr(at);
  std::size_t blocks = 0;
  for (std::size_t p = table.find("MO:"); p != std::string::npos; p = table.find("MO:", p + 1)) ++blocks;
  EXPECT_EQ(blocks, 4u) << table;
  EXPECT_NE(table.find("\n  19 H"), std::string::npos) << table;
}

// Without POSTHF or NOPOSTHF the archive's level decides: a correlated job's analyses use its
// correlated density, and say so when the archive has none.
TEST(PropertyProgram, CorrelatedArchivesBringTheirDensityUnlessToldNot) {
  // psi4 1.3.2, water RHF/3-21G in our basis (pk, tight), plus the unrelaxed frozen-core MP2
  // correction by numpy: tests/reference/property/psi4_mp2_mulliken.py.
  const double mp2[3] = {-0.6896724722, 0.3448362361, 0.3448362361};
  PropJob den = abinitioJob("water_mp2den");
  propertyRun(den, "water_mp2den", "PRINTLEV=1");
  ASSERT_TRUE(den.result.exited);
  ASSERT_EQ(den.result.exitStatus, 0) << den.output << den.result.out;
  EXPECT_NE(den.output.find("All calculations using Post-HF corrected density matrix"), std::string::npos)
      << den.output;
  std::vector<double> q = propValues(den.dir.path / "proparc", "MULCHARGES");
  ASSERT_EQ(q.size(), 3u) << den.proparc;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(q[i], mp2[i], 5e-6) << "atom " << i + 1;
  propertyRun(den, "water_mp2den", "NOPOSTHF");
  ASSERT_EQ(den.result.exitStatus, 0) << den.output;
  EXPECT_EQ(den.output.find("Post-HF corrected"), std::string::npos);
  q = propValues(den.dir.path / "proparc", "MULCHARGES");
  ASSERT_EQ(q.size(), 3u);
  EXPECT_GT(std::abs(q[0] - mp2[0]), 1e-3);

  // An MP2 energy job keeps no density: the analyses stop with the advice, the rest goes on.
  PropJob plain = abinitioJob("water_mp2");
  propertyRun(plain, "water_mp2", "");
  ASSERT_EQ(plain.result.exitStatus, 0) << plain.output;
  EXPECT_NE(plain.output.find("Post HF density not available."), std::string::npos) << plain.output;
  EXPECT_TRUE(hasProp(plain.dir.path / "proparc", "E_KCAL"));
  EXPECT_FALSE(hasProp(plain.dir.path / "proparc", "MULLIKEN"));
  propertyRun(plain, "water_mp2", "NOPOSTHF");
  ASSERT_EQ(plain.result.exitStatus, 0) << plain.output;
  EXPECT_TRUE(hasProp(plain.dir.path / "proparc", "MULLIKEN"));
}

TEST(PropertyProgram, ASemiEmpiricalArchiveGivesMopacsChargesAndTheVillarLogP) {
  if (::access("/usr/bin/mopac", X_OK) != 0) GTEST_SKIP() << "mopac is not installed (Debian package mopac)";
  struct Case {
    const char* name;
    const char* molecule;
    std::vector<double> charges;
    const char* printed;
  };
  // MOPAC 22.0.6 (Debian), AM1 1SCF at these Angstrom geometries: its atomic charges.
  const Case cases[] = {
      {"formaldehyde", "0 1\n6 0.0 0.0 -0.529500\n8 0.0 0.0 0.677000\n1 0.0 0.935000 -1.114000\n1 0.0 -0.935000 -1.114000\n",
       {0.1473665, -0.2701936, 0.061413534, 0.061413534}, "LogP (Villar-AM1) = "},
      {"methyl", "0 2\n6 0.0 0.0 0.0\n1 1.079000 0.0 0.0\n1 -0.539500 0.934441 0.0\n1 -0.539500 -0.934441 0.0\n",
       {}, "(open-shell estimate)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = std::string("SOPT AM1\n") + c.name + "\n" + c.molecule + "ENDCART\n";
    PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
    for (const char* file : {"archive", "proparc"}) fs::remove(job.dir.path / file);
    writeFile(job.dir.path / "input", head + "ENDJOB\n");
    const RunResult semi = run(backendPath("qv_semiemp"), jobOptions(job.dir));
    ASSERT_TRUE(semi.exited && semi.exitStatus == 0) << semi.out << readFile(job.dir.path / "output");
    const std::vector<double> engine = propValues(job.dir.path / "proparc", "SE_CHARGES");
    propertyRunDeck(job, head, "LOGP=VILLAR PRINTLEV=1");
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    // The valence-function populations are the engine's own charges.
    const std::vector<double> q = propValues(job.dir.path / "proparc", "MULCHARGES");
    ASSERT_EQ(q.size(), engine.size());
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_NEAR(q[i], engine[i], 2e-6) << i;
      if (!c.charges.empty()) {
        EXPECT_NEAR(q[i], c.charges[i], 2e-6) << i;
      }
    }
    EXPECT_EQ(propValues(job.dir.path / "proparc", "LogP_V").size(), 1u) << job.output;
    EXPECT_NE(job.output.find(c.printed), std::string::npos) << job.output;
    // The archive's energy is already the heat of formation.
    EXPECT_NE(job.output.find("Heat of Formation:"), std::string::npos);
    const std::vector<double> e = propValues(job.dir.path / "proparc", "E_KCAL");
    ASSERT_EQ(e.size(), 1u);
    const std::string archive = readFile(job.dir.path / "archive");
    const std::size_t at = archive.find("\nENERGY");
    ASSERT_NE(at, std::string::npos);
    const double heat = std::atof(archive.substr(archive.find('\n', at + 1) + 1, 19).c_str());
    EXPECT_NEAR(e[0], heat, 1e-5 * std::max(1.0, std::fabs(heat))) << heat;
  }
}

// A mechanics archive holds kcal/mol already: E_KCAL is its energy as it stands. Aspirin at its
// MMFF94 minimum: RDKit 2022.09.3 gives 18.909769 kcal/mol there
// (tests/reference/property/mmff_aspirin_reference.py).
TEST(PropertyProgram, AMechanicsArchiveKeepsItsKcalPerMol) {
  const std::string head =
      "MMFF94 OPT\naspirin\n0 1\n"
      "C 3.129546 -0.321029 1.509046\nC 1.664319 -0.036333 1.366709\nO 1.055060 0.800695 2.020384\n"
      "O 1.132016 -0.887805 0.404884\nC -0.216216 -0.626635 0.143391\nC -1.150991 -1.461140 0.764803\n"
      "C -2.510608 -1.273061 0.524324\nC -2.931659 -0.264486 -0.341769\nC -1.993140 0.556048 -0.976311\n"
      "C -0.619738 0.379631 -0.746178\nC 0.384418 1.228963 -1.439389\nO 1.596044 1.124609 -1.388036\n"
      "O -0.184208 2.192929 -2.189245\nH 3.274197 -1.336421 1.885929\nH 3.567487 0.384503 2.220875\n"
      "H 3.628518 -0.192699 0.545164\nH -0.821902 -2.247172 1.438672\nH -3.242824 -1.911133 1.013253\n"
      "H -3.993134 -0.116153 -0.527152\nH -2.347835 1.330306 -1.652949\nH 0.580648 2.676383 -2.566040\nEND\n"
      "BONDS\n1 2 1\n2 3 2\n2 4 1\n4 5 1\n5 6 2\n6 7 1\n7 8 2\n8 9 1\n9 10 2\n10 11 1\n11 12 2\n11 13 1\n"
      "10 5 1\n1 14 1\n1 15 1\n1 16 1\n6 17 1\n7 18 1\n8 19 1\n9 20 1\n13 21 1\nEND\n";
  PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
  for (const char* file : {"archive", "proparc"}) fs::remove(job.dir.path / file);
  writeFile(job.dir.path / "input", head + "ENDJOB\n");
  const RunResult mech = run(backendPath("qv_mechanics"), jobOptions(job.dir));
  ASSERT_TRUE(mech.exited && mech.exitStatus == 0) << mech.out << readFile(job.dir.path / "output");
  const std::string archive = readFile(job.dir.path / "archive");
  const std::size_t at = archive.find("\nENERGY");
  ASSERT_NE(at, std::string::npos) << archive;
  const double energy = std::atof(archive.substr(archive.find('\n', at + 1) + 1, 19).c_str());
  EXPECT_NEAR(energy, 18.909769, 1e-3);
  propertyRunDeck(job, head, "PRINTLEV=1");
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const std::vector<double> e = propValues(job.dir.path / "proparc", "E_KCAL");
  ASSERT_EQ(e.size(), 1u) << job.proparc;
  EXPECT_NEAR(e[0], energy, 1e-6);
}

TEST(PropertyProgram, AReferenceCheckReadsTheRunsOwnProperties) {
  // Formulas of the cell file on this run's Mulliken charges, with psi4's as targets; a target
  // off by 1e-4 stops the run with status 77 after the property archive is written.
  const Psi4ArchiveCase& water = k_psi4ArchiveCases.front();
  PropJob job = abinitioJob("water");
  for (const double shift : {0.0, 1e-4}) {
    SCOPED_TRACE(shift);
    std::string cell = "BEGIN_CELL\n";
    for (std::size_t i = 0; i < water.mulliken.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      char target[64];
      std::snprintf(target, sizeof target, "%.10f", water.mulliken[i] + shift);
      cell += "PROP_Q" + n + "=@PROP(MULCHARGES," + n + ")\nREF_PROP_Q" + n + "=" + target + "\nREF_PREC_Q" + n + "=5e-6\n";
    }
    writeFile(job.dir.path / "cell", cell + "END_CELL\n");
    propertyRun(job, "water", "TESTPROPS=2");
    EXPECT_EQ(retStatus(job), shift == 0.0 ? 0 : 77) << job.output;
    const std::vector<double> pass = propValues(job.dir.path / "proparc", "TEST_PROPS_PASS");
    ASSERT_EQ(pass.size(), 1u) << job.proparc;
    EXPECT_EQ(pass[0], shift == 0.0 ? 3.0 : 0.0);
  }
}

TEST(PropertyProgram, AnNboWarningEndsTheRunWithItsStatusAfterTheArchive) {
  // Benzene's best-guess Lewis structure: status 33 unless IGNORE_WARN; what was computed stays.
  PropJob job = abinitioJob("benzene");
  for (const auto& [lines, status] : {std::pair{"NBO", 33}, {"NBO IGNORE_WARN", 0}}) {
    SCOPED_TRACE(lines);
    propertyRun(job, "benzene", lines);
    EXPECT_EQ(retStatus(job), status) << job.output;
    if (status == 33) {
      EXPECT_NE(job.retCode.find("\nProblem detected with Bond Order Calculation (NBO)"), std::string::npos)
          << job.retCode;
    }
    for (const char* name : {"NBO_INFO", "NPA", "MULLIKEN", "DIPOLE_VEC", "ESPCHARGES"})
      EXPECT_TRUE(hasProp(job.dir.path / "proparc", name)) << name;
  }
}

TEST(PropertyProgram, AStatusLeftForTheEndCarriesItsOwnReasonPastLaterOutput) {
  // The chloroethanesulfonate anion (HF/6-31G*): its oxygen lone pairs feed the S-O and C-S
  // antibonds (0.13-0.17 each), so the NBO search ends on its best guess. The moments and QSAR
  // print after it; the reason must still be the step that left the status.
  const std::string nbo =
      "Problem detected with Bond Order Calculation (NBO) ...To continue with best guess enter "
      "PROP:IGNORE_WARN";
  const std::string head =
      "HF 6-31G*\n2-Chloroethanesulfonate anion\n-1 1\nCl -2.636 0.365 0.0\nC -1.221 -0.705 0.0\n"
      "C 0.079 0.088 0.0\nS 1.517 -0.988 0.0\nO 1.430 -1.842 1.205\nO 1.430 -1.842 -1.205\n"
      "O 2.622 0.0 0.0\nH -1.280 -1.340 0.886\nH -1.280 -1.340 -0.886\nH 0.120 0.730 0.885\n"
      "H 0.120 0.730 -0.885\nENDCART\n";
  struct Case {
    const char* head;  // the job line in place of the deck's
    const char* lines;
    const char* retCode;
  };
  const Case cases[] = {
      {"HF 6-31G*", "NBO", nullptr},
      {"HF 6-31G*", "ORBE NBO BONDORDER=3 ELCHARGE PRINTLEV=3 MOMENTS QSAR", nullptr},
      {"HF 6-31G*", "ORBE NBO BONDORDER=3 ELCHARGE PRINTLEV=3 MOMENTS QSAR IGNORE_WARN",
       "    0 0 164 qv_property\nSuccessful completion\n"},
      // Frequencies asked for on an archive without a Hessian: that message, not the moments'.
      {"HF 6-31G* FREQ", "MOMENTS=2", "    1 0 164 qv_property\nNo Hessian information found in Archive\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.head) + " / " + c.lines);
    PropJob job{makeJobDir("tests/e2e/graphics/sulfonate_rhf.qmol_Fld"), {}, {}, {}, {}};
    propertyRunDeck(job, c.head + head.substr(head.find('\n')), c.lines, false);
    EXPECT_EQ(job.retCode, c.retCode ? std::string(c.retCode) : "   33 0 164 qv_property\n" + nbo + "\n")
        << job.output;
    EXPECT_EQ(retStatus(job), job.result.exitStatus);
    if (std::string(c.lines).find("NBO") != std::string::npos) {
      EXPECT_TRUE(hasProp(job.dir.path / "proparc", "NPA")) << job.proparc;
    }
    if (std::string(c.lines).find("MOMENTS") != std::string::npos) {
      EXPECT_TRUE(hasProp(job.dir.path / "proparc", "MOMENT_I")) << job.proparc;
    }
  }
}

TEST(PropertyProgram, ABasisTheAnalysesCannotTakeEndsTheRunWithStatusOne) {
  struct Case {
    const char* name;
    const char* shell;  // the d shell's record replaced by this one
    const char* printed;
  };
  const Case cases[] = {
      {"unknown shell kind", "   7   1  11   1   0", " Unsupported shell "},
      // A pure d shell among Cartesian ones: made uniform, the functions no longer fit the orbitals.
      {"mixed pure flags", "   2   1  11   1   1", "The basis holds 18 functions with its pure d and f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropJob job = abinitioJob("water");
    std::string archive = readFile(job.dir.path / "archive");
    const std::size_t at = archive.find("\n   2   1  11   1   0\n");
    ASSERT_NE(at, std::string::npos) << archive.substr(0, 600);
    archive.replace(at + 1, 20, c.shell);
    writeFile(job.dir.path / "archive", archive);
    propertyRun(job, "water", "");
    EXPECT_EQ(retStatus(job), 1) << job.output;
    EXPECT_NE(job.output.find(c.printed), std::string::npos) << job.output;
    EXPECT_FALSE(hasProp(job.dir.path / "proparc", "MULLIKEN"));
  }
}

TEST(PropertyProgram, SemiEmpiricalOrbitalsOverOtherThanValenceFunctionsAreNotAnalysed) {
  // Water's 6-31G* archive relabelled as an AM1 one without its basis section: 19 orbital
  // coefficients cannot stand on s, s and s x y z; the run goes on without those analyses.
  PropJob job = abinitioJob("water");
  std::string archive = readFile(job.dir.path / "archive");
  const std::size_t counts = archive.find("   3  19   8  19");
  ASSERT_NE(counts, std::string::npos);
  archive.replace(counts, 16, "   3  19   0   0");
  const std::size_t method = archive.find("6-31G*         ", counts);
  ASSERT_NE(method, std::string::npos);
  archive.replace(method, 15, "AM1            ");
  const std::size_t basis = archive.find("\nBASIS"), energy = archive.find("\nENERGY");
  ASSERT_TRUE(basis != std::string::npos && energy != std::string::npos && basis < energy);
  archive.erase(basis, energy - basis);
  writeFile(job.dir.path / "archive", archive);
  propertyRun(job, "water", "");
  EXPECT_EQ(retStatus(job), 0) << job.output;
  EXPECT_NE(job.output.find("The archive's 19 valence functions are not s on hydrogen"), std::string::npos) << job.output;
  EXPECT_FALSE(hasProp(job.dir.path / "proparc", "MULLIKEN"));
  EXPECT_TRUE(hasProp(job.dir.path / "proparc", "E_KCAL"));
}

namespace {

// The values of a BYATOM entry of the property archive.
std::vector<double> byAtom(const std::string& proparc, const std::string& name) {
  std::vector<double> v;
  const std::size_t at = proparc.find("PROP VALUE:BYATOM " + name + " ");
  if (at == std::string::npos) return v;
  std::istringstream in(proparc.substr(proparc.find('\n', at) + 1));
  for (std::string word; in >> word && word != "END";) v.push_back(std::atof(word.c_str()));
  return v;
}

}  // namespace

// The charges fitted to the potential give symmetry-equivalent atoms the same charge (the fitting
// points are not symmetric, so the fit alone would not), for molecules placed off the axes the
// symmetry search chooses; they still add up to the molecule's charge.
TEST(PropertyProgram, EquivalentAtomsGetEqualPotentialCharges) {
  struct Case {
    const char* name;
    const char* molecule;                // Angstrom
    std::vector<std::vector<int>> sets;  // equivalent atoms, from 0
  } cases[] = {
      {"PF3 (C3v)",
       "P 0.0000006 0.0 0.6919364\nF 1.3834637 0.0 -0.1306469\nF -0.6917322 1.1981149 -0.1306448\n"
       "F -0.6917322 -1.1981149 -0.1306448\n",
       {{1, 2, 3}}},
      {"water (C2v)", "O 0.0000000 -0.0589000 0.1020178\nH 0.0000000 0.8898822 -0.0303212\nH 0.0000000 -0.4186822 -0.7858212\n", {{1, 2}}},
      {"ethylene (D2h)",
       "C 0.0 0.0 0.665\nC 0.0 0.0 -0.665\nH 0.0 0.923 1.238\nH 0.0 -0.923 1.238\nH 0.0 0.923 -1.238\n"
       "H 0.0 -0.923 -1.238\n",
       {{0, 1}, {2, 3, 4, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
    fs::remove(job.dir.path / "archive");
    const std::string head = std::string("RHF 3-21G\n") + c.name + "\n0 1\n" + c.molecule + "ENDCART\n";
    writeFile(job.dir.path / "input", head + "ENDJOB\n");
    const RunResult scf = run(backendPath("qv_abinitio"), jobOptions(job.dir));
    ASSERT_TRUE(scf.exited);
    ASSERT_EQ(scf.exitStatus, 0) << readFile(job.dir.path / "output");
    writeFile(job.dir.path / "input", head + "BEGINPROP\nPRINTLEV=1\nENDPROP\nENDJOB\n");
    fs::remove(job.dir.path / "output");
    job.result = run(backendPath("qv_property"), jobOptions(job.dir));
    collect(job);
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    const std::vector<double> q = byAtom(job.proparc, "ESPCHARGES");
    ASSERT_FALSE(q.empty()) << job.proparc;
    double total = 0.0;
    for (double v : q) total += v;
    EXPECT_NEAR(total, 0.0, 1e-6);
    for (const std::vector<int>& set : c.sets) {
      ASSERT_LT(static_cast<std::size_t>(set.back()), q.size());
      for (int a : set) EXPECT_NEAR(q[static_cast<std::size_t>(a)], q[static_cast<std::size_t>(set.front())], 1e-6) << a;
    }
  }
}

// The old property archive is still there when the new one cannot be written: the run has not
// succeeded. The file-size limit makes the write fail as a full disk would.
TEST(PropertyProgram, APropertyArchiveThatCannotBeWrittenFailsTheRun) {
  const std::string old = " old property archive\n    \n PROP VALUE OLD_VALUE = 1.0\n";
  PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
  writeFile(job.dir.path / "input", std::string(kWaterDeck) + "BEGINPROP\nTHERMO\nENDPROP\nENDJOB\n");
  writeFile(job.dir.path / "proparc", old);
  rlimit kept{};
  ::getrlimit(RLIMIT_FSIZE, &kept);
  void (*keptSignal)(int) = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = kept;
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  job.result = run(backendPath("qv_property"), jobOptions(job.dir));
  ::setrlimit(RLIMIT_FSIZE, &kept);
  ::signal(SIGXFSZ, keptSignal);
  collect(job);
  ASSERT_TRUE(job.result.exited) << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, 1) << job.result.out;
  EXPECT_EQ(job.retCode, "    1 0 164 qv_property\nThe property archive could not be written, see output.\n");
  EXPECT_EQ(job.proparc, old);
}

// A stop request ends the run at once with status 14 ("Terminated by request"); the property
// archive of the run before stays as it was. It comes as soon as the run has written its
// provisional return code, while a long deck (blank lines after ENDJOB) is still being read.
TEST(PropertyProgram, AStopRequestEndsTheRunWithStatus14) {
  PropJob job{makeJobDir("backend/property/tests/fixtures/water.qmol_Fld"), {}, {}, {}, {}};
  std::string deck = std::string(kWaterDeck) + "BEGINPROP\nTHERMO\nENDPROP\nENDJOB\n";
  for (int i = 0; i < 200000; ++i) deck += "                                                       \n";
  writeFile(job.dir.path / "input", deck);
  const std::string old = " old property archive\n    \n PROP VALUE OLD_VALUE = 1.0\n";
  writeFile(job.dir.path / "proparc", old);
  RunOptions options = jobOptions(job.dir);
  options.signal = SIGTERM;
  options.signalWhenExists = job.dir.path / "ret_code";
  job.result = run(backendPath("qv_property"), options);
  collect(job);
  ASSERT_TRUE(job.result.signalSent);
  ASSERT_TRUE(job.result.exited) << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, 14) << job.output << job.result.out;
  EXPECT_EQ(job.retCode, "   14 0 164 qv_property\nTerminated by request\n");
  EXPECT_EQ(job.proparc, old);
}
