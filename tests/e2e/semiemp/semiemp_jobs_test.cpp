// qv_semiemp on job directories: its results against MOPAC run directly (stored), what it leaves
// in the archive for the guess of the ab initio back end, and the steps it must refuse with both
// archives as they were. Tests that need MOPAC skip without it; the refusals run everywhere.
#include <gtest/gtest.h>
#include <lapacke.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qv/e2e/e2e.h"

namespace {

using namespace qv::e2e;

#include "mopac_reference.inc"
#include "mopac_drug_reference.inc"

// The archive holds coordinates in bohr and the reference tables in angstrom; the tests multiply
// by this factor before they compare.
constexpr double kAngstromPerBohr = 0.529177249;
// sqrt(hartree / (bohr^2 amu)) / (2 pi c) in cm-1.
constexpr double kWavenumberPerAtomicUnit = 5140.48714;

// Looks at two fixed paths and ignores PATH, so the tests that give the child process a PATH of
// their own do not change the answer.
bool haveMopac() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"})
    if (::access((std::string(dir) + "/mopac").c_str(), X_OK) == 0) return true;
  return false;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper only, and the test body would run on.
#define REQUIRE_MOPAC() \
  if (!haveMopac()) GTEST_SKIP() << "mopac is not installed (Debian package mopac, scripts/bootstrap)"

// Pairs of a name and the deck text for it: first charge and multiplicity, then one line per atom
// with atomic number and x, y, z in angstrom. The methyl radical is the open-shell entry ("0 2"),
// which several expectations below depend on.
const char* kGeometry[][2] = {
    {"water", "0 1\n8 0.000000 0.000000 0.117790\n1 0.000000 0.755453 -0.471161\n1 0.000000 -0.755453 -0.471161\n"},
    {"formaldehyde", "0 1\n6 0.0 0.0 -0.529500\n8 0.0 0.0 0.677000\n1 0.0 0.935000 -1.114000\n1 0.0 -0.935000 -1.114000\n"},
    {"methyl", "0 2\n6 0.0 0.0 0.0\n1 1.079000 0.0 0.0\n1 -0.539500 0.934441 0.0\n1 -0.539500 -0.934441 0.0\n"},
    {"hydrogen_sulfide", "0 1\n16 0.0 0.0 0.103000\n1 0.0 0.966000 -0.825000\n1 0.0 -0.966000 -0.825000\n"},
    {"hcn_isomerisation", "0 1\n6 0.0 0.0 0.0\n7 1.18 0.0 0.0\n1 0.55 1.15 0.0\n"},
    {"ammonia", "0 1\n7 0.0 0.0 0.116489\n1 0.0 0.939731 -0.271808\n1 0.813831 -0.469865 -0.271808\n"
                "1 -0.813831 -0.469865 -0.271808\n"},
};

// An unknown name gives an empty string, so the deck made from it would go from the title straight
// to ENDCART, with no charge, multiplicity or atoms.
std::string geometryOf(const std::string& molecule) {
  for (const auto& g : kGeometry)
    if (molecule == g[0]) return g[1];
  return {};
}

// What an archive holds, read by its own layout.
struct Archive {
  // The raw text stays available beside the parsed values, for the tests that compare single lines
  // or look for a section by name.
  std::vector<std::string> lines;
  // All five come from the counts line; nbf is the length of one orbital and nmo the number of
  // orbitals stored.
  int natoms = 0, nbf = 0, charge = 0, multiplicity = 0, nmo = 0;
  // The third line of the archive, unparsed. Its text fields are read by column: 33 to 40 RHF or
  // UHF, 42 to 56 the semi-empirical method, 58 to 65 the kind of run, and from 67 FREQ.
  std::string counts;
  std::vector<int> z;
  // Three values per atom in the order of the atoms, so atom i has its x at 3 * i.
  std::vector<double> bohr;
  double energy = 0;
  std::vector<double> alpha, beta;  // nmo x nbf
  std::vector<double> hessian;      // full, from the lower triangle
  // A section counts as present when some line begins with the name; a longer heading with the
  // same beginning would match too.
  bool hasSection(const std::string& name) const {
    for (const std::string& l : lines)
      if (l.rfind(name, 0) == 0) return true;
    return false;
  }
};

// Reads up to n numbers from fields 19 characters wide, starting on the line at and going on over
// as many lines as it takes. On return at is the first line not used, and the rest of the last
// line is dropped, so each record must begin on a new line. With four fields to a line, n = 7
// moves at by two. If the lines run out, the result is shorter than n.
std::vector<double> valuesAfter(const std::vector<std::string>& lines, std::size_t& at, std::size_t n) {
  std::vector<double> v;
  while (v.size() < n && at < lines.size()) {
    const std::string& l = lines[at++];
    // The fields are cut out by width before conversion because neighbouring numbers may touch
    // with no blank between them. A remainder shorter than 19 characters is ignored.
    for (std::size_t p = 0; p + 19 <= l.size() && v.size() < n; p += 19) v.push_back(std::stod(l.substr(p, 19)));
  }
  return v;
}

// Parses the fixed head of the archive first, since the sections need nbf and nmo from it, and
// then walks the lines for the section headings it knows. Other sections are passed over line by
// line.
Archive readArchive(const fs::path& file) {
  Archive a;
  std::istringstream in(readFile(file));
  for (std::string l; std::getline(in, l);) a.lines.push_back(l);
  // With fewer than four lines there is no counts line and geometry to read; the caller gets the
  // raw lines and zeros.
  if (a.lines.size() < 4) return a;
  a.counts = a.lines[2];
  // The third and fourth numbers are skipped with %*4d. In kPreviousArchive the line begins "   3
  // 0   0   0   0   1   0", which gives 3 atoms, no basis functions, charge 0, multiplicity 1 and
  // no orbitals.
  std::sscanf(a.counts.c_str(), "%4d%4d%*4d%*4d%4d%4d%4d", &a.natoms, &a.nbf, &a.charge, &a.multiplicity, &a.nmo);
  for (int i = 0; i < a.natoms; ++i) {
    int z = 0;
    double x, y, w;
    std::sscanf(a.lines[4 + static_cast<std::size_t>(i)].c_str(), "%d %lf %lf %lf", &z, &x, &y, &w);
    a.z.push_back(z);
    a.bohr.insert(a.bohr.end(), {x, y, w});
  }
  for (std::size_t at = 0; at < a.lines.size(); ++at) {
    const std::string& l = a.lines[at];
    if (l.rfind("ENERGY", 0) == 0) {
      ++at;
      a.energy = valuesAfter(a.lines, at, 1)[0];
      // valuesAfter has left at on the line after the value, and the loop adds one more. Without
      // this step back a heading directly after the section would be jumped over; the other two
      // sections step back for the same reason.
      --at;
    } else if (l.rfind("WAVEFUNC", 0) == 0 || l.rfind("BETA", 0) == 0) {
      ++at;
      // One record of nbf values stands between the heading and the orbitals. It is read only to
      // move past it; otherwise it would be taken for the first orbital.
      valuesAfter(a.lines, at, static_cast<std::size_t>(a.nbf));
      // Both headings share this branch, and the first letter decides: W for WAVEFUNC fills alpha,
      // B for BETA fills beta.
      std::vector<double>& c = l[0] == 'W' ? a.alpha : a.beta;
      // Orbitals are appended one after another, so coefficient k of orbital m ends up at m * nbf
      // + k, the index the density sums use.
      for (int m = 0; m < a.nmo; ++m) {
        const std::vector<double> col = valuesAfter(a.lines, at, static_cast<std::size_t>(a.nbf));
        c.insert(c.end(), col.begin(), col.end());
      }
      --at;
    } else if (l.rfind("HESSIAN", 0) == 0) {
      // The line after the heading gives the order of the matrix; the rows begin on the line after
      // that.
      const int nh = std::stoi(a.lines[at + 1]);
      a.hessian.assign(static_cast<std::size_t>(nh) * nh, 0.0);
      at += 2;
      // Row i has i + 1 values and starts on a new line: row 2 holds elements (2,0), (2,1) and
      // (2,2). Each value is written to both triangles, so the matrix is full and symmetric
      // afterwards.
      for (int i = 0; i < nh; ++i) {
        const std::vector<double> row = valuesAfter(a.lines, at, static_cast<std::size_t>(i + 1));
        for (int j = 0; j <= i; ++j)
          a.hessian[static_cast<std::size_t>(i) * nh + j] = a.hessian[static_cast<std::size_t>(j) * nh + i] =
              row[static_cast<std::size_t>(j)];
      }
      --at;
    }
  }
  return a;
}

// One job directory with its deck, and what the latest run left there. The constructor writes only
// the deck; archives a step should find must be put in place before run().
struct SemiJob {
  TempDir root{"qv-semiemp"};
  // Set in the constructor but open to change: the full-disk test points it at a directory on
  // another file system, and file() and run() follow it.
  fs::path dir;
  RunResult result;
  // Text of the files output and ret_code after the latest run; empty if the step wrote none.
  std::string output, retCode;
  explicit SemiJob(const std::string& deck) {
    dir = root.path() / "job.qmol_Fld";
    fs::create_directories(dir);
    writeFile(dir / "input", deck);
  }
  fs::path file(const char* name) const { return dir / name; }
  // Pairs in env are added after the default ones. When a signal is given, signalWhen names the
  // file whose appearance says that the moment to send it has come; the tests let the script that
  // plays mopac create that file.
  void run(std::vector<std::pair<std::string, std::string>> env = {}, int signal = 0,
           const fs::path& signalWhen = {}) {
    RunOptions o;
    o.args = {(dir / "input").string()};
    // Home, preferences and configuration all point into the temporary directory, so that settings
    // of the user who runs the tests do not reach the program.
    const std::string home = root.path().string();
    o.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"}};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.timeout = std::chrono::seconds(120);
    o.signal = signal;
    o.signalWhenExists = signalWhen;
    result = qv::e2e::run(backendPath("qv_semiemp"), o);
    // A missing file becomes an empty string, so a step that wrote nothing shows up as a failed
    // expectation on the text.
    output = fs::exists(file("output")) ? readFile(file("output")) : "";
    retCode = fs::exists(file("ret_code")) ? readFile(file("ret_code")) : "";
  }
};

// The molecule's name serves as the title line as well as the key to its geometry. Sections in
// extra go between ENDCART and ENDJOB and must bring their own opening and closing lines and a
// final newline.
std::string deckOf(const std::string& keywords, const std::string& molecule, const std::string& extra = "") {
  return keywords + "\n" + molecule + "\n" + geometryOf(molecule) + "ENDCART\n" + extra + "ENDJOB\n";
}

// Runs each stored combination of molecule, method and kind of run through the program and
// compares energy, geometry and the text fields of the counts line.
TEST(SemiempJob, HeatsOfFormationAndGeometriesEqualMopacRunDirectly) {
  REQUIRE_MOPAC();
  for (const MopacReference& ref : kMopacReference) {
    SCOPED_TRACE(std::string(ref.molecule) + " " + ref.method + " " + ref.run);
    SemiJob job(deckOf(std::string(ref.run) + " " + ref.method, ref.molecule));
    job.run();
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    // The first number repeats the exit status: 0 here, 1 in the failing steps further down. The
    // whole text is compared, so an extra message would fail the test too.
    EXPECT_EQ(job.retCode, "    0 0 181 qv_semiemp\nSuccessful completion\n");
    const Archive a = readArchive(job.file("archive"));
    const bool single = std::string(ref.run) == "SOPT";
    // A single point must reproduce the stored heat closely; an optimisation may end at a slightly
    // different point within its gradient test, hence the wider margin.
    EXPECT_NEAR(a.energy, ref.heat, single ? 1e-5 : 1e-3);
    for (std::size_t i = 0; i < a.bohr.size(); ++i) EXPECT_NEAR(a.bohr[i] * kAngstromPerBohr, ref.geometry[i], 1e-4) << i;
    // The guess reads the method from the basis field; RHF or UHF from the method field.
    const bool open = std::string(ref.molecule) == "methyl";
    EXPECT_EQ(a.counts.substr(33, 8), open ? "UHF     " : "RHF     ");
    // The name is padded and cut to the full field: "PM3" becomes PM3 and twelve blanks. Comparing
    // all 15 columns also shows that nothing else stands in the field.
    EXPECT_EQ(a.counts.substr(42, 15), (std::string(ref.method) + "               ").substr(0, 15));
    EXPECT_EQ(a.counts.substr(58, 8), single ? "NOOPT   " : "OPT     ");
    // As many orbitals as basis functions: the empty ones have to be archived as well as the
    // occupied ones.
    EXPECT_EQ(a.nbf, a.nmo);
    EXPECT_EQ(a.counts.substr(8, 8), "   0   0");  // no shells, no primitives
    EXPECT_FALSE(a.hasSection("BASIS"));
    // A closed-shell archive has the alpha orbitals only, and the density sums below take an empty
    // beta as the sign of that.
    EXPECT_EQ(a.hasSection("BETA"), open);
    // Without SAVEFILES the working folder of MOPAC has to be gone after the step.
    EXPECT_FALSE(fs::exists(job.file("semiemp_scratch")));
  }
}

// The valence-electron density of the archived orbitals: atomic charge = core charge less the
// diagonal of the density on the atom's functions (the basis is orthonormal in these methods).
TEST(SemiempJob, DensityOfTheArchivedWaveFunctionGivesMopacsCharges) {
  REQUIRE_MOPAC();
  for (const MopacReference& ref : kMopacReference) {
    if (std::string(ref.run) != "SOPT") continue;
    SCOPED_TRACE(std::string(ref.molecule) + " " + ref.method);
    SemiJob job(deckOf(std::string("SOPT ") + ref.method, ref.molecule));
    job.run();
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    const Archive a = readArchive(job.file("archive"));
    int core = 0;
    // Valence electrons per atom: z itself up to helium, z - 2 up to neon, z - 10 after that.
    // Formaldehyde gives 4 + 6 + 1 + 1 = 12. The rule holds up to argon, so a reference molecule
    // with heavier atoms would need another one.
    for (int z : a.z) core += z <= 2 ? z : (z > 10 ? z - 10 : z - 2);
    const int electrons = core - a.charge;
    // The multiplicity is the number of unpaired electrons plus one. The methyl radical has 7
    // valence electrons and multiplicity 2, which gives (7 + 2 - 1) / 2 = 4 alpha and 3 beta.
    const int nalpha = (electrons + a.multiplicity - 1) / 2, nbeta = electrons - nalpha;
    std::vector<double> diagonal(static_cast<std::size_t>(a.nbf), 0.0);
    // The occupied orbitals are taken to be the first nalpha and nbeta in the archive, so this sum
    // also fails if the orbitals are stored in another order.
    for (int m = 0; m < a.nmo; ++m)
      for (int k = 0; k < a.nbf; ++k) {
        const std::size_t i = static_cast<std::size_t>(m) * a.nbf + k;
        // In a closed shell the one set of orbitals holds both spins, hence the factor 2; in an
        // open shell each set is counted up to its own number of electrons.
        if (a.beta.empty()) diagonal[static_cast<std::size_t>(k)] += m < nalpha ? 2 * a.alpha[i] * a.alpha[i] : 0.0;
        else
          diagonal[static_cast<std::size_t>(k)] += (m < nalpha ? a.alpha[i] * a.alpha[i] : 0.0) +
                                                   (m < nbeta ? a.beta[i] * a.beta[i] : 0.0);
      }
    // Runs on over all atoms and is not reset for each: the basis functions stand in the order of
    // the atoms, and a wrong count on one atom would shift the charges of those after it.
    int k = 0;
    for (int atom = 0; atom < a.natoms; ++atom) {
      const int z = a.z[static_cast<std::size_t>(atom)];
      // Sulfur has d functions in MNDO/d.
      const int functions = z <= 2 ? 1 : (z == 16 && std::string(ref.method) == "MNDOD" ? 9 : 4);
      double q = z <= 2 ? z : (z > 10 ? z - 10 : z - 2);
      for (int f = 0; f < functions; ++f) q -= diagonal[static_cast<std::size_t>(k++)];
      EXPECT_NEAR(q, ref.charges[atom], 1e-6) << "atom " << atom + 1;
    }
  }
}

// The stored deck text takes the place of geometryOf here and is followed directly by ENDCART. An
// unknown molecule gives an empty deck.
std::string drugDeck(const std::string& words, const std::string& molecule) {
  for (const DrugMolecule& m : kDrugMolecules)
    if (molecule == m.name) return words + "\n" + molecule + "\n" + m.deck + "ENDCART\nENDJOB\n";
  return {};
}

// Atomic charges of the archived orbitals: core charge less the valence-electron density on the
// atom's functions (one s; s and p; s, p and d for P, S and Cl in MNDO/d).
std::vector<double> densityCharges(const Archive& a, bool mndod) {
  // Phosphorus, sulfur and chlorine count 5, 6 and 7 electrons by this rule, carbon 4 and hydrogen
  // 1.
  int core = 0;
  for (int z : a.z) core += z <= 2 ? z : (z > 10 ? z - 10 : z - 2);
  const int electrons = core - a.charge;
  const int nalpha = (electrons + a.multiplicity - 1) / 2, nbeta = electrons - nalpha;
  std::vector<double> diagonal(static_cast<std::size_t>(a.nbf), 0.0);
  for (int m = 0; m < a.nmo; ++m)
    for (int k = 0; k < a.nbf; ++k) {
      const double ca = a.alpha[static_cast<std::size_t>(m) * a.nbf + k];
      // Without beta orbitals the alpha ones stand in for both spins, so each doubly occupied
      // orbital adds its square twice in the sum below.
      const double cb = a.beta.empty() ? ca : a.beta[static_cast<std::size_t>(m) * a.nbf + k];
      diagonal[static_cast<std::size_t>(k)] += (m < nalpha ? ca * ca : 0.0) + (m < nbeta ? cb * cb : 0.0);
    }
  std::vector<double> q;
  std::size_t k = 0;
  for (int z : a.z) {
    const int functions = z <= 2 ? 1 : (mndod && z >= 15 && z <= 17 ? 9 : 4);
    double v = z <= 2 ? z : (z > 10 ? z - 10 : z - 2);
    // The bound on k keeps the loop inside the array when the archive has fewer functions than the
    // elements call for; the charges then come out wrong and the caller's comparison fails.
    for (int f = 0; f < functions && k < diagonal.size(); ++f) v -= diagonal[k++];
    q.push_back(v);
  }
  return q;
}

// Drug-sized molecules have more orbitals than MOPAC lists unless asked: every one must reach the
// archive (the guess step of the default Hartree-Fock job is "SOPT PM3 GUESSONLY").
TEST(SemiempJob, DrugSizedMoleculesArchiveEveryOrbitalAndMopacsResults) {
  REQUIRE_MOPAC();
  for (const DrugReference& ref : kDrugReference) {
    const bool single = std::string(ref.run) == "SOPT";
    std::vector<std::string> words = {std::string(ref.run) + " " + ref.method};
    // The PM3 single point runs a second time with GUESSONLY, which must give the same orbitals
    // and energy as the ordinary step.
    if (single && std::string(ref.method) == "PM3") words.push_back(words.front() + " GUESSONLY");
    for (const std::string& w : words) {
      SCOPED_TRACE(std::string(ref.molecule) + " " + w);
      SemiJob job(drugDeck(w, ref.molecule));
      job.run();
      ASSERT_EQ(job.result.exitStatus, 0) << job.output;
      const Archive a = readArchive(job.file("archive"));
      EXPECT_EQ(a.nbf, ref.orbitals);
      EXPECT_EQ(a.nmo, ref.orbitals);
      EXPECT_EQ(a.hasSection("BETA"), a.multiplicity > 1);
      EXPECT_NEAR(a.energy, ref.heat, single ? 1e-5 : 1e-3);
      const std::vector<double> q = densityCharges(a, std::string(ref.method) == "MNDOD");
      // Has to be an ASSERT: the loop after it indexes the reference charges by the size of q.
      ASSERT_EQ(q.size(), ref.charges.size());
      for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], ref.charges[i], single ? 1e-6 : 1e-4) << "atom " << i + 1;
      // The warning about differing exponents names this file. Here the program uses the
      // installation's own parameters, so its absence shows that they agree with MOPAC's for these
      // molecules.
      EXPECT_EQ(job.output.find("params.MNDOD"), std::string::npos) << job.output;
    }
  }
}

// The guess step of the default Hartree-Fock job on a drug-sized molecule: the PM3 archive of
// every orbital is the ab initio back end's guess, which reaches the core guess's energy sooner.
TEST(SemiempJob, ThePm3GuessOfCaffeineStartsTheHartreeFockStep) {
  REQUIRE_MOPAC();
  std::map<std::string, std::pair<double, int>> result;  // energy, SCF cycles
  // The same Hartree-Fock step runs twice, once from the core guess and once from the PM3
  // orbitals, and only the starting point differs between the two.
  for (const char* guess : {"GUESS=CORE", "PM3"}) {
    SCOPED_TRACE(guess);
    const bool fromPm3 = std::string(guess) == "PM3";
    SemiJob job(drugDeck("SOPT PM3 GUESSONLY", "caffeine"));
    if (fromPm3) {
      job.run();
      ASSERT_EQ(job.result.exitStatus, 0) << job.output;
      // A step looks for its predecessor's results under the name parchive, so the archive of the
      // guess step is renamed before the next step starts.
      fs::rename(job.file("archive"), job.file("parchive"));
    }
    // The deck of the guess step is overwritten in place, so both steps share one job directory.
    // GUESS=CORE is added only in the run that has no previous archive.
    writeFile(job.file("input"), drugDeck(std::string("RHF 3-21G SOPT SMALLMOLECULE PRINTLEV=2") +
                                              (fromPm3 ? "" : " GUESS=CORE"), "caffeine"));
    // Removes the guess step's text, so that what is searched below can come only from the
    // Hartree-Fock step. In the core run there is no such file, and remove then does nothing.
    fs::remove(job.file("output"));
    RunOptions o;
    o.args = {job.file("input").string()};
    const std::string home = job.root.path().string();
    // SemiJob::run starts qv_semiemp, so the ab initio program gets its options here. The last two
    // variables name a path in the temporary directory that the test does not create.
    o.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"},
             {"KV", home + "/none"}, {"QUOR_KELVORC", home + "/none"}};
    o.timeout = std::chrono::seconds(240);
    const RunResult r = qv::e2e::run(backendPath("qv_abinitio"), o);
    const std::string out = readFile(job.file("output"));
    ASSERT_EQ(r.exitStatus, 0) << out;
    EXPECT_NE(out.find(fromPm3 ? "  Guess from Archive" : "  Core Guess"), std::string::npos) << out;
    // Looks for the sign that the archive was found but its orbitals were not usable.
    EXPECT_EQ(out.find("Unable to read in wavefunction"), std::string::npos) << out;
    const std::size_t c = out.find("RMS Density converged to");
    const std::size_t e = out.find("E(HF) =");
    ASSERT_NE(c, std::string::npos) << out;
    ASSERT_NE(e, std::string::npos) << out;
    int cycles = 0;
    // The cycle count is the number after the first " in " that follows the convergence message.
    std::sscanf(out.c_str() + out.find(" in ", c), " in %d", &cycles);
    // The heading "E(HF) =" is 7 characters long, and atof skips the blanks before the number.
    result[guess] = {std::atof(out.c_str() + e + 7), cycles};
  }
  // Both starts must reach the same energy, or the smaller number of cycles would only mean that
  // the PM3 run converged to something else.
  EXPECT_NEAR(result["PM3"].first, result["GUESS=CORE"].first, 1e-6);
  EXPECT_LT(result["PM3"].second, result["GUESS=CORE"].second);
}

// MOPAC runs MNDO/d with its own parameters; an installation whose params.MNDOD lacks them is told
// that the guess from this archive would build another basis.
TEST(SemiempJob, MndoDRunsWithMopacsExponentsAndSaysWhereTheInstalledOnesDiffer) {
  REQUIRE_MOPAC();
  // The loop does not stop at a match, so the last MNDOD entry of the table is used.
  const DrugReference* ref = nullptr;
  for (const DrugReference& r : kDrugReference)
    if (std::string(r.method) == "MNDOD") ref = &r;
  ASSERT_NE(ref, nullptr);
  // Two ways to ask for one method: MNDO with DFUNCTION must run, and be archived, as MNDOD.
  for (const char* words : {"SOPT MNDOD", "SOPT MNDO DFUNCTION"}) {
    SCOPED_TRACE(words);
    SemiJob job(drugDeck(words, ref->molecule));
    const fs::path exec = job.root.path() / "exec";
    // QUOR_EXEC will point at a directory with just these two files. MNDO is copied from the real
    // installation, and MNDOD gets a single comment line, so it has no parameters for any element.
    writeFile(exec / "params" / "params.MNDO", readFile(backendPath("qv_semiemp").parent_path().parent_path() / "params" / "params.MNDO"));
    writeFile(exec / "params" / "params.MNDOD", "# no element\n");
    job.run({{"QUOR_EXEC", exec.string()}});
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    EXPECT_EQ(job.retCode, "    0 0 181 qv_semiemp\nSuccessful completion\n");
    const Archive a = readArchive(job.file("archive"));
    EXPECT_EQ(a.nbf, ref->orbitals);
    // The blank after the name is part of the comparison, so a longer name that starts the same
    // way does not pass.
    EXPECT_EQ(a.counts.substr(42, 6), "MNDOD ");
    EXPECT_NEAR(a.energy, ref->heat, 1e-5);
    EXPECT_NE(job.output.find("MOPAC's MNDO/d orbital exponents are not those of params.MNDOD for P, S, Cl:"),
              std::string::npos) << job.output;
  }
}

// Rebuilds the vibrational wavenumbers from the archived Hessian alone: weight by mass,
// diagonalise, convert, drop translations and rotations, and compare mode by mode with the stored
// ones.
TEST(SemiempJob, FrequenciesOfTheArchivedHessianEqualMopacs) {
  REQUIRE_MOPAC();
  for (const MopacFrequencies& ref : kMopacFrequencies) {
    SCOPED_TRACE(std::string(ref.molecule) + " " + ref.method + " " + ref.run);
    SemiJob job(deckOf(std::string(ref.run) + " FREQ " + ref.method, ref.molecule));
    job.run();
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    const Archive a = readArchive(job.file("archive"));
    EXPECT_EQ(a.counts.substr(58, 8), std::string(ref.run) == "TSOPT" ? "TSOPT   " : "OPT     ");
    EXPECT_EQ(a.counts.substr(67, 4), "FREQ");
    EXPECT_NEAR(a.energy, ref.heat, 1e-3);
    const int nh = 3 * a.natoms;
    ASSERT_EQ(a.hessian.size(), static_cast<std::size_t>(nh) * nh);
    // A copy, because the mass weighting and then LAPACK overwrite the matrix.
    std::vector<double> w = a.hessian;
    // Each atom has three rows, so i / 3 is the atom of row i: row 7 belongs to the third atom.
    // Dividing by the root of both masses keeps the matrix symmetric.
    for (int i = 0; i < nh; ++i)
      for (int j = 0; j < nh; ++j) w[static_cast<std::size_t>(i) * nh + j] /= std::sqrt(ref.masses[i / 3] * ref.masses[j / 3]);
    std::vector<double> eig(static_cast<std::size_t>(nh));
    // Eigenvalues only ('N'), from one triangle ('U'). The matrix is symmetric, so row or column
    // order makes no difference; a result of 0 means that LAPACK succeeded.
    ASSERT_EQ(LAPACKE_dsyev(LAPACK_COL_MAJOR, 'N', 'U', nh, w.data(), nh, eig.data()), 0);
    // Signed wavenumbers without the six of least magnitude, in increasing order.
    std::vector<double> cm;
    // A negative eigenvalue becomes a negative wavenumber instead of the root of a negative
    // number: -0.0004 gives about -102.8.
    for (double l : eig) cm.push_back(std::copysign(std::sqrt(std::fabs(l)), l) * kWavenumberPerAtomicUnit);
    // Sorted by magnitude because the six translations and rotations lie near zero on either side.
    // Sorted by value, the negative mode of a transition state would be among the first six and be
    // thrown away.
    std::sort(cm.begin(), cm.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
    cm.erase(cm.begin(), cm.begin() + 6);
    // Back to order by value, which is how the references are stored and what the check of front()
    // relies on. For a molecule of three atoms 9 - 6 = 3 modes are left.
    std::sort(cm.begin(), cm.end());
    for (std::size_t m = 0; m < cm.size(); ++m) EXPECT_NEAR(cm[m], ref.cm[m], 1.0) << "mode " << m;
    // A minimum has no negative mode, a transition state one.
    EXPECT_EQ(cm.front() < 0, std::string(ref.run) == "TSOPT");
    // The geometry is the search's, in the frame the deck gave.
    for (const MopacReference& g : kMopacReference)
      if (std::string(g.molecule) == ref.molecule && std::string(g.method) == ref.method && std::string(g.run) == "OPT") {
        // Compares with the stored optimisation of the same molecule and method. Where the table
        // has none, no geometry is checked.
        for (std::size_t i = 0; i < a.bohr.size(); ++i) EXPECT_NEAR(a.bohr[i] * kAngstromPerBohr, g.geometry[i], 1e-4);
      }
  }
}

// Frozen atoms of the deck stay where they are; the others move.
TEST(SemiempJob, FrozenAtomsKeepTheirPlaceInAnOptimisation) {
  REQUIRE_MOPAC();
  // Atoms are counted from 1 in the deck and from 0 in moved: atoms 1 and 3, the carbon and the
  // first hydrogen, are moved[0] and moved[2].
  SemiJob job(deckOf("OPT PM3", "formaldehyde", "FROZEN\n    1    3\nENDFROZEN\n"));
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const Archive a = readArchive(job.file("archive"));
  // The formaldehyde coordinates of kGeometry once more, in angstrom; a change there has to be
  // made here too.
  const double start[12] = {0.0, 0.0, -0.5295, 0.0, 0.0, 0.677, 0.0, 0.935, -1.114, 0.0, -0.935, -1.114};
  double moved[4] = {0, 0, 0, 0};
  // Keeps for each atom the largest change in any one coordinate, so one moved coordinate is
  // enough to show that a frozen atom did not stay.
  for (int i = 0; i < 12; ++i) moved[i / 3] = std::max(moved[i / 3], std::fabs(a.bohr[static_cast<std::size_t>(i)] * kAngstromPerBohr - start[i]));
  EXPECT_LT(moved[0], 1e-6);
  EXPECT_LT(moved[2], 1e-6);
  EXPECT_GT(moved[1], 1e-3);
  EXPECT_GT(moved[3], 1e-3);
}

// A previous archive whose geometry (bohr) differs from the deck's.
const char* kPreviousArchive =
    " Empty Archive (No calculation done yet)\n \n   3   0   0   0   0   1   0  -4 NONE     X                  NOOPT      \n"
    "GEOMETRY\n  8     0.0000000     0.0000000     0.1000000\n  1     0.0000000     1.4000000    -0.9000000\n"
    "  1     0.0000000    -1.4000000    -0.9000000\n";
// A property archive with one text entry and one value, so that a test can see whether earlier
// entries of both kinds survive a step.
const char* kProperties =
    " Quorvel Properties Archive 117\n    \nPROP STRING INITIAL_KEYWORDS 1 BEGIN\n   \"SOPT\"\nEND\n"
    "PROP VALUE EARLIER =        1.50000000 \n";

// A previous archive takes precedence over the deck's coordinates, and a step with GUESSONLY
// leaves the property archive alone.
TEST(SemiempJob, GuessStepWritesOnlyTheArchiveAtThePreviousGeometry) {
  REQUIRE_MOPAC();
  SemiJob job(deckOf(" SOPT PM3 DFUNCTION GUESSONLY PRINTLEV=1 SAVEFILES", "water"));
  writeFile(job.file("parchive"), kPreviousArchive);
  writeFile(job.file("proparc"), kProperties);
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const Archive a = readArchive(job.file("archive"));
  // Compares the lines as text, so not even the last digit may change. The deck's hydrogens lie at
  // 0.755453 angstrom, about 1.4276 bohr, against 1.4 in the previous archive, so a step that used
  // the deck would show.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.lines[4 + static_cast<std::size_t>(i)], readArchive(job.file("parchive")).lines[4 + static_cast<std::size_t>(i)]);
  EXPECT_EQ(readFile(job.file("proparc")), kProperties);
  // SAVEFILES keeps what MOPAC was given and wrote.
  EXPECT_TRUE(fs::exists(job.file("semiemp_scratch") / "job.mop"));
  EXPECT_TRUE(fs::exists(job.file("semiemp_scratch") / "job.aux"));
  // DFUNCTION with PM3 is answered with a note and the step goes on; with MNDO the same word
  // selects MNDO/d.
  EXPECT_NE(job.output.find("  DFUNCTION: PM3 has s and p functions only; no d functions are used\n"), std::string::npos);
  EXPECT_NE(job.output.find("Geometry from the previous archive"), std::string::npos);
  // Nothing in the first title tells the properties program this is another kind of archive.
  for (const char* kind : {"QUORVEL DENSITY", "QUORVEL MECHANICS", "INTERMEDIATE ARCHIVE FILE", "GAUSSIAN9", "PS-GVB",
                           "Mulliken"})
    EXPECT_EQ(a.lines[0].find(kind), std::string::npos) << kind;
}

// The counterpart of the guess step: without GUESSONLY the heat of formation, charges and dipole
// go into the property archive beside the entries already there.
TEST(SemiempJob, RegularStepAddsItsResultsToThePropertyArchiveAndKeepsTheRest) {
  REQUIRE_MOPAC();
  SemiJob job(deckOf("SOPT AM1", "water"));
  writeFile(job.file("proparc"), kProperties);
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const std::string p = readFile(job.file("proparc"));
  for (const char* kept : {"PROP STRING INITIAL_KEYWORDS", "SOPT", "PROP VALUE EARLIER", "SE_HEAT_OF_FORMATION",
                           "SE_CHARGES", "SE_DIPOLE"})
    EXPECT_NE(p.find(kept), std::string::npos) << kept << "\n" << p;
}

// Both archives as they were, byte for byte.
void seedArchives(const SemiJob& job) {
  // The files have to exist before the run: a step that is to leave them alone must have something
  // it could overwrite.
  writeFile(job.file("archive"), kPreviousArchive);
  writeFile(job.file("proparc"), kProperties);
}
// Compares with the same two constants, so it makes sense only after seedArchives on the same job,
// in the same directory.
void expectArchivesUntouched(const SemiJob& job) {
  EXPECT_EQ(readFile(job.file("archive")), kPreviousArchive);
  EXPECT_EQ(readFile(job.file("proparc")), kProperties);
}

// With no solvation model named there is nothing to do, and the step succeeds; a model that is
// named but not available makes it fail.
TEST(SemiempJob, PropertyStepLeavesBothArchivesAsTheyWere) {
  struct Case {
    const char* keywords;
    const char* extra;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {" AM1 ONLYPROPIN", "", 0, "No solvation model was asked for: nothing to compute"},
      {" AM1 ONLYPROPIN", "BEGINPROPIN\nSOLVENT=SM54 ELCHARGE\nENDPROPIN\n", 1,
       "SOLVENT=SM54: semi-empirical solvation models are not available in this installation"},
      {" PM3 ONLYPROPIN", "BEGINPROPIN\nPROP:SOLVENT = AM1AQ\nENDPROPIN\n", 1,
       "SOLVENT=AM1AQ: semi-empirical solvation models are not available in this installation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keywords) + " " + c.extra);
    SemiJob job(deckOf(c.keywords, "water", c.extra));
    seedArchives(job);
    job.run();
    EXPECT_EQ(job.result.exitStatus, c.status);
    EXPECT_NE(job.output.find(c.says), std::string::npos) << job.output;
    expectArchivesUntouched(job);
    // Only a failing step has to repeat its message in ret_code; for the other case the output is
    // enough.
    if (c.status != 0) {
      EXPECT_NE(job.retCode.find(c.says), std::string::npos) << job.retCode;
    }
  }
}

TEST(SemiempJob, StepsThatCannotRunEndWithStatus1AndAClearMessage) {
  struct Case {
    const char* label;
    std::string deck;
    // True where the refusal comes from MOPAC itself; the other cases are turned down earlier and
    // can be tested on a machine without it.
    bool needsMopac;
    const char* says;
  };
  // Water has 10 electrons, and an even number cannot give a doublet, which needs one unpaired
  // electron.
  const std::string waterDoublet = "SOPT PM3\nwater\n0 2\n8 0 0 0.117790\n1 0 0.755453 -0.471161\n1 0 -0.755453 -0.471161\nENDCART\n";
  const std::string cerium = "SOPT PM3\nCeH2\n0 1\n58 0 0 0\n1 0 0 2.0\n1 0 0 -2.0\nENDCART\n";
  const Case cases[] = {
      {"impossible multiplicity", waterDoublet, false, "Specified multiplicity is impossible in this molecule"},
      {"a method with d functions", deckOf("SOPT AM1D", "water"), false, "AM1D is not available in this installation"},
      {"geometric constraints", deckOf("OPT PM3 CONSTRAIN", "water"), false,
       "Geometric constraints are not available in this installation"},
      {"an element the method lacks", cerium, true, "Data are not available for Cerium."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Passes over this one case. GTEST_SKIP would end the whole test and with it the cases that
    // need no MOPAC.
    if (c.needsMopac && !haveMopac()) continue;
    SemiJob job(c.deck);
    seedArchives(job);
    job.run();
    EXPECT_EQ(job.result.exitStatus, 1) << job.output;
    EXPECT_NE(job.output.find(c.says), std::string::npos) << job.output;
    // The first line of ret_code is 23 characters long with its newline; the reason for the
    // failure comes after it.
    EXPECT_EQ(job.retCode.substr(0, 23), "    1 0 181 qv_semiemp\n");
    if (c.needsMopac) {
      // MOPAC ended "normally"; without its results the step failed all the same.
      EXPECT_NE(job.output.find("MOPAC computed no usable result"), std::string::npos);
      EXPECT_NE(job.output.find("  MOPAC said:\n"), std::string::npos);
      EXPECT_FALSE(fs::exists(job.file("semiemp_scratch")));
    }
    expectArchivesUntouched(job);
  }
}

// A stand-in for mopac: a shell script, made by the test only (the program under test starts it
// without a shell, by path).
fs::path fakeMopac(const fs::path& dir, const std::string& body) {
  fs::create_directories(dir);
  const fs::path p = dir / "mopac";
  writeFile(p, "#!/bin/sh\n" + body);
  // The script is started by its path, so it needs the execute permission. It runs in MOPAC's
  // working folder inside the job directory, which is why the scripts below leave their marks
  // under "../".
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

TEST(SemiempJob, WithoutMopacOrItsResultsTheStepFailsAndKeepsBothArchives) {
  {
    SemiJob job(deckOf("SOPT PM3", "water"));
    seedArchives(job);
    // This directory is not created, so the search along PATH finds no mopac even where one is
    // installed.
    job.run({{"PATH", (job.root.path() / "empty").string()}});
    EXPECT_EQ(job.result.exitStatus, 1);
    EXPECT_NE(job.output.find("MOPAC (the program mopac) is not available in this installation"), std::string::npos);
    expectArchivesUntouched(job);
  }
  {
    // Status 0 and the normal closing words, no auxiliary file: no result.
    SemiJob job(deckOf("SOPT PM3", "water"));
    seedArchives(job);
    const fs::path bin = job.root.path() / "bin";
    fakeMopac(bin, "printf ' *  SOMETHING WENT WRONG  *\\n JOB ENDED NORMALLY\\n' > job.out\nexit 0\n");
    // PATH holds nothing but the script's directory, so an installed mopac cannot be picked up
    // instead. For the same reason the script has to manage with what the shell has built in or
    // name tools by full path.
    job.run({{"PATH", bin.string()}});
    EXPECT_EQ(job.result.exitStatus, 1);
    EXPECT_NE(job.output.find("MOPAC computed no usable result: no heat of formation"), std::string::npos) << job.output;
    expectArchivesUntouched(job);
  }
}

// MOPAC's search can end "essentially stationary" far above its gradient test (a zwitterion's PM3
// search ended at 41 kcal/mol/A): the step goes on from the last geometry, and fails, with both
// archives as they were, when the search still stops short after three more runs. MOPAC itself
// runs behind a stand-in that reports the gradient norm of the first runs as 41.
TEST(SemiempJob, ASearchThatStopsAboveItsGradientTestGoesOn) {
  REQUIRE_MOPAC();
  const struct {
    // How many of the first runs report the high gradient norm. With 1 the second run passes and
    // the step succeeds after two runs; with 4 the first run and all three further ones fall
    // short, and the step fails.
    int shortRuns;
    int status, runs;
  } cases[] = {{1, 0, 2}, {4, 1, 4}};
  for (const auto& c : cases) {
    SemiJob job(deckOf("OPT PM3", "water"));
    seedArchives(job);
    const fs::path bin = job.root.path() / "bin", count = job.root.path() / "runs";
    // Runs the real program, counts its runs in a file, and in the first shortRuns of them
    // replaces the gradient norm in job.aux. The value 0.4098...D+02 is the 40.99 that the
    // messages must show.
    fakeMopac(bin, "/usr/bin/mopac \"$@\" > /dev/null 2>&1\n"
                   "n=$(($(cat '" + count.string() + "' 2>/dev/null || echo 0) + 1)); echo $n > '" + count.string() + "'\n"
                   "[ $n -le " + std::to_string(c.shortRuns) + " ] && sed -i "
                   "'s|^ *GRADIENT_NORM:.*| GRADIENT_NORM:KCAL/MOL/ANGSTROM=+0.409876929364070D+02|' job.aux\n"
                   "exit 0\n");
    // The script's directory comes first, so its mopac is found before the installed one; the
    // system directories follow because the script calls cat and sed by name.
    job.run({{"PATH", bin.string() + ":/usr/bin:/bin"}});
    EXPECT_EQ(job.result.exitStatus, c.status) << job.output;
    EXPECT_EQ(std::stoi(readFile(count)), c.runs);
    EXPECT_NE(job.output.find("The search stopped at a gradient norm of 40.99 kcal/mol/A, above MOPAC's test (1): "
                              "it goes on from its last geometry"),
              std::string::npos)
        << job.output;
    // A step that succeeds has written its own results over the seeded archives, so only the
    // failing case may be checked for unchanged files.
    if (c.status == 0) continue;
    EXPECT_NE(job.retCode.find("The geometry search stopped short of a minimum (gradient norm 40.99 kcal/mol/A)"),
              std::string::npos)
        << job.retCode;
    expectArchivesUntouched(job);
  }
}

TEST(SemiempJob, APreviousGeometryThatIsNoNumberStopsBeforeMopac) {
  for (const char* x : {"           NaN", "      Infinity", "        1E+308"}) {
    SCOPED_TRACE(x);
    SemiJob job(deckOf("SOPT PM3", "water"));
    seedArchives(job);
    std::string previous = kPreviousArchive;
    // The match is the first hydrogen; 3 characters of atomic number and 14 of x put its y field
    // at offset 17. The replacements are 14 wide as well, so the columns after it stay in place.
    // 1E+308 is a finite double, and must be turned down for its size.
    previous.replace(previous.find("  1     0.0000000     1.4000000") + 17, 14, x);
    writeFile(job.file("parchive"), previous);
    const fs::path bin = job.root.path() / "bin";
    // The script's only act is to leave a mark in the job directory, so the missing mark shows
    // that MOPAC was not started.
    fakeMopac(bin, "/usr/bin/touch ../mopac_ran\nexit 0\n");
    job.run({{"PATH", bin.string()}});
    EXPECT_EQ(job.result.exitStatus, 1) << job.output;
    EXPECT_EQ(job.retCode.substr(0, 23), "    1 0 181 qv_semiemp\n");
    EXPECT_FALSE(fs::exists(job.dir / "mopac_ran"));
    // Either message will do: the number may already fail to be read, or be read and then be
    // rejected by its value.
    EXPECT_TRUE(
        job.output.find("of the previous archive has a coordinate that is no number or out of range") !=
            std::string::npos ||
        job.output.find("Unable to read the geometry of the previous archive") != std::string::npos)
        << job.output;
    expectArchivesUntouched(job);
  }
}

TEST(SemiempJob, FifosAndDevicesWhereJobFilesBelongAreNeitherOpenedNorRead) {
  struct Case {
    const char* name;
    bool device;  // /dev/zero's device, else a FIFO no one writes to (the deck too: a run blocked
                  // opening it would hear no stop request)
  } cases[] = {{"parchive", false}, {"proparc", false}, {"archive", false}, {"cell", false},
               {"input", false},    {"parchive", true}, {"input", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.device ? " device" : " FIFO"));
    SemiJob job(deckOf("SOPT PM3", "water"));
    if (std::string(c.name) != "archive") seedArchives(job);
    // mkfifo and mknod fail on a name that exists, so the regular file goes first. For a name that
    // was not there, such as cell, remove does nothing.
    fs::remove(job.file(c.name));
    const int made = c.device ? ::mknod(job.file(c.name).c_str(), S_IFCHR | 0600, ::makedev(1, 5))
                              : ::mkfifo(job.file(c.name).c_str(), 0600);
    if (made != 0) {
      // Making a device node takes privileges the test may lack, so those cases are passed over; a
      // FIFO can be made without them, and failure there is an error.
      if (c.device) continue;  // no device nodes here
      FAIL() << std::strerror(errno);
    }
    const fs::path bin = job.root.path() / "bin";
    fakeMopac(bin, "/usr/bin/touch ../mopac_ran\nexit 0\n");
    job.run({{"PATH", bin.string()}});
    // Opening a FIFO for reading waits until someone writes to it, so a program that opened it
    // would hang until the time limit and not exit by itself.
    ASSERT_TRUE(job.result.exited) << "still running";
    EXPECT_EQ(job.result.exitStatus, 13) << job.result.err;
    EXPECT_NE(job.result.err.find(job.file(c.name).string() + " is not a regular file"), std::string::npos)
        << job.result.err;
    EXPECT_NE(job.retCode.find("is not a regular file"), std::string::npos) << job.retCode;
    EXPECT_FALSE(fs::exists(job.dir / "mopac_ran"));
  }
}

// The job directory on a small file system of its own, for as long as the test runs; none where
// mounting is not allowed.
struct SmallDisk {
  fs::path at;
  bool mounted = false;
  explicit SmallDisk(const fs::path& dir) : at(dir) {
    fs::create_directories(at);
    // A file system in memory, limited to 2 MB so that it fills quickly. Mounting takes
    // privileges; on failure errno is left for the test to report.
    mounted = ::mount("qv-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount away even if some process still has a file open on it.
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

TEST(SemiempJob, AFullDiskIsWhatTheReturnCodeSays) {
  REQUIRE_MOPAC();
  SemiJob job(deckOf("SOPT PM3", "water"));
  // Declared after job, so it is destroyed first and the file system is unmounted before the
  // temporary directory around it goes.
  const SmallDisk disk(job.root.path() / "disk");
  if (!disk.mounted) GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
  job.dir = disk.at / "job.qmol_Fld";
  fs::create_directories(job.dir);
  // The constructor put the deck in the old directory; after dir has moved, the deck has to be
  // written again at the new place.
  writeFile(job.file("input"), deckOf("SOPT PM3", "water"));
  seedArchives(job);
  // MOPAC's results are there; then the disk fills up before the archive is written.
  const fs::path bin = job.root.path() / "bin";
  // The order matters: MOPAC must finish with room to spare, and then dd writes until the disk is
  // full. dd's own failure is ignored and the script ends with 0, so the step goes on to write its
  // archive.
  fakeMopac(bin,
            "/usr/bin/mopac \"$@\" || exit $?\n/usr/bin/dd if=/dev/zero of=../filler bs=4096 "
            "2>/dev/null\nexit 0\n");
  job.run({{"PATH", bin.string()}});
  EXPECT_EQ(job.result.exitStatus, 1) << job.output;
  EXPECT_EQ(job.retCode.substr(0, 23), "    1 0 181 qv_semiemp\n") << job.retCode;
  // The failure has to be reported as a full disk, not as a signal that ended the program.
  EXPECT_EQ(job.retCode.find("system signal"), std::string::npos) << job.retCode;
  EXPECT_NE(job.retCode.find("the disk is full"), std::string::npos) << job.retCode;
  fs::remove(job.dir / "filler");
  expectArchivesUntouched(job);
  EXPECT_FALSE(fs::exists(job.file("semiemp_scratch")));
}

TEST(SemiempJob, TerminationReachesMopacAndLeavesBothArchives) {
  SemiJob job(deckOf("SOPT PM3", "water"));
  seedArchives(job);
  const fs::path bin = job.root.path() / "bin";
  // Tells that it runs, then waits for the signal and leaves a mark when it comes.
  fakeMopac(bin, "trap '/usr/bin/touch ../mopac_terminated; exit 143' TERM\n/usr/bin/touch ../mopac_running\n"
                 "i=0\nwhile [ $i -lt 600 ]; do /usr/bin/sleep 0.05; i=$((i+1)); done\n");
  // The script sets its trap before it creates mopac_running, so the signal cannot arrive before
  // the script is ready for it. Its loop of 600 waits of 0.05 s ends after about 30 s even if no
  // signal comes.
  job.run({{"PATH", bin.string()}}, SIGTERM, job.dir / "mopac_running");
  EXPECT_EQ(job.result.exitStatus, 14) << job.output;
  EXPECT_NE(job.output.find("Termination request received"), std::string::npos);
  EXPECT_TRUE(fs::exists(job.dir / "mopac_terminated"));
  expectArchivesUntouched(job);
  EXPECT_FALSE(fs::exists(job.file("semiemp_scratch")));
}

// SIGKILL cannot be caught: MOPAC ends with the killed step at once, the killed run's MOPAC folder
// stays, and the next run of the step takes it away whatever that run then does (here it finds
// no MOPAC and stops at once).
TEST(SemiempJob, TheFolderOfAKilledRunGoesWithTheNextRun) {
  SemiJob job(deckOf("SOPT PM3", "water"));
  seedArchives(job);
  const fs::path bin = job.root.path() / "bin";
  // Writes its process number first and the mark second, so the number is there once the kill is
  // triggered. If it outlives the step, it leaves its loop when the file stop appears and creates
  // mopac_ran_on.
  fakeMopac(bin, "echo $$ > ../mopac_pid\n/usr/bin/touch ../mopac_running\n"
                 "while [ ! -e ../stop ]; do /usr/bin/sleep 0.05; done\n/usr/bin/touch ../mopac_ran_on\n");
  job.run({{"PATH", bin.string()}}, SIGKILL, job.dir / "mopac_running");
  ASSERT_TRUE(job.result.signalSent);
  EXPECT_EQ(job.result.termSignal, SIGKILL);
  const pid_t mopac = std::stoi(readFile(job.dir / "mopac_pid"));
  bool gone = false;
  // Polls for up to about a second, since the end of the process may come a moment after that of
  // the step.
  for (int i = 0; i < 100 && !gone; ++i) {
    // A zombie waiting for its new parent to reap it runs no more.
    std::ifstream in("/proc/" + std::to_string(mopac) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state letter follows the program name, which stands in parentheses and may contain some
    // itself, so the last one is searched for. If the process is gone the text is empty, nothing
    // is found, and that counts as ended.
    const size_t close = stat.rfind(')');
    gone = close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "MOPAC outlived the killed step";
  // A second proof that does not rest on the process number: a script still alive would see this
  // file within 0.05 s and leave its mark well before the 200 ms are over.
  writeFile(job.dir / "stop", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(job.dir / "mopac_ran_on"));
  // The killed step had no chance to clean up; this also makes sure that there is a folder for the
  // next run to remove.
  EXPECT_TRUE(fs::exists(job.file("semiemp_scratch") / "job.mop"));
  job.run({{"PATH", (job.root.path() / "none").string()}});
  EXPECT_EQ(job.result.exitStatus, 1) << job.output;
  EXPECT_FALSE(fs::exists(job.file("semiemp_scratch")));
  expectArchivesUntouched(job);
}

TEST(StandinEngines, SayWhatIsNotAvailableAndLeaveBothArchives) {
  struct Case {
    const char* program;
    int code;
    const char* keywords;
    const char* says;
  };
  const Case cases[] = {
      {"qv_qmmm", 184, "OPT HF 3-21G QMMM", "  HF optimisations are not available in this installation\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    SemiJob job(deckOf(c.keywords, "water"));
    seedArchives(job);
    // SemiJob serves only to set up the directory here; its run() would start qv_semiemp, so the
    // other program is started directly.
    RunOptions o;
    o.args = {job.file("input").string()};
    o.timeout = std::chrono::seconds(30);
    const RunResult r = qv::e2e::run(backendPath(c.program), o);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(readFile(job.file("output")).find(c.says), std::string::npos) << readFile(job.file("output"));
    char first[64];
    // Builds the expected first line from the case, here "    1 0 184 qv_qmmm"; the comparison
    // then covers just that length and leaves open what follows.
    std::snprintf(first, sizeof first, "    1 0 %d %s\n", c.code, c.program);
    EXPECT_EQ(readFile(job.file("ret_code")).substr(0, std::strlen(first)), first);
    expectArchivesUntouched(job);
  }
}

}  // namespace
