// Composite recipes. Every component energy must be present, and every atom must have a published
// atomic energy for the recipe: a missing one fails the recipe by name rather than entering as 0.
#include "qv/property/recipes.h"
#include "qv/property/prop_stop.h"
#include "qv/property/t_recipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {

// The reciprocal factors must stay paired: values go to hartree through kKcalHartree or kKjHartree
// and come back for printing through the other two, so changing one alone would shift every
// printed heat of formation.
constexpr double kHartreeKcal = 627.5095602;
constexpr double kHartreeKj = 2625.4999998768003;
constexpr double kKcalHartree = 0.0015936012188902426;
constexpr double kKjHartree = 0.0003808798324307463;
// RT in kcal/mol, not hartree: it seeds rt_ and trans_, which thermal() later multiplies by
// kKcalHartree.
constexpr double kRT298 = 0.5924813854421607;

// Atomic energies (hartree) by recipe and heats of formation at 298 K (kJ/mol). A zero energy is
// an element without a published value for that recipe (data/README.md names the sources).
struct AtomRow {
  int z;
  // The first three columns are in hartree, hof in kJ/mol. G1 has no column of its own and uses
  // g2.
  double g2, g3, g3mp2, hof;
};
constexpr AtomRow kAtoms[] = {
    {1, -0.5, -0.501, -0.50184, 217.998},
    {2, -2.90235, 0, -2.90254, 0},
    {3, -7.43222, -7.46513, -7.43405, 159.3},
    {4, -14.63222, -14.65972, -14.62926, 324.0},
    {5, -24.60279, -24.64257, -24.60708, 565.0},
    {6, -37.78464, -37.82772, -37.78934, 716.68},
    {7, -54.51776, -54.56434, -54.52519, 472.68},
    {8, -74.98204, -75.03099, -74.98977, 249.18},
    {9, -99.63275, -99.68421, -99.64094, 79.38},
    {10, -128.87234, 0, -128.82867, 0},
    {11, -161.84618, -162.10415, -161.848, 107.5},
    {12, -199.64613, -199.90742, -199.65084, 147.1},
    {13, -241.93167, -242.20747, -241.93695, 330.0},
    {14, -288.93378, -289.22227, -288.93943, 450.0},  // G3(MP2): the printed -289.93943 is 1 Eh off
    {15, -340.818, -341.11643, -340.82665, 316.5},
    {16, -397.65493, -397.96111, -397.66376, 277.17},
    {17, -459.6767, -459.99096, -459.68724, 121.301},
    {18, -527.36922, 0, -527.06096, 0},
};

// Returns 0.0 both for an element outside the table and for one stored as zero. recipeApplies()
// relies on this to reject the molecule before any sum is made.
double atomEnergy(int recipe, int z) {
  for (const AtomRow& r : kAtoms)
    if (r.z == z) return recipe == 30 ? r.g3 : recipe == 31 ? r.g3mp2 : r.g2;
  return 0.0;
}
double atomHof(int z) {
  for (const AtomRow& r : kAtoms)
    if (r.z == z) return r.hof;
  return 0.0;
}

// Electrons outside the core, which the electron-pair counts are built from. The tests must stay
// in ascending order. Carbon gives 6 - 2 = 4 and chlorine 17 - 10 = 7. Bromine gives 35 - 18 = 17,
// because its filled d shell is counted as valence.
int valence(int z) {
  if (z <= 2) return z;
  if (z <= 10) return z - 2;
  if (z <= 20) return z - 10;
  if (z <= 36) return z - 18;
  if (z <= 38) return z - 28;
  if (z <= 54) return z - 36;
  if (z <= 86) return z - 54;
  if (z <= 118) return z - 86;
  return 1;
}

// Atomic spin-orbit corrections (mEh) by charge; neutral Br is a third of its 2P splitting.
double atomicSpinOrbit(int z, int charge) {
  struct E {
    int z;
    double v;
  };
  static const std::vector<E> neutral = {{5, 0.05}, {6, 0.14}, {8, 0.36}, {9, 0.61},  {13, 0.34}, {14, 0.68},
                                         {16, 0.89}, {17, 1.34}, {31, 2.51}, {32, 4.41}, {34, 4.3}, {35, 5.6}};
  static const std::vector<E> cation = {{6, 0.2},   {7, 0.43},  {9, 0.67},  {10, 1.19}, {14, 0.93}, {15, 1.43},
                                        {17, 1.68}, {18, 2.18}, {32, 5.37}, {33, 8.04}, {35, 6.71}};
  static const std::vector<E> anion = {{5, 0.03}, {8, 0.26}, {13, 0.28}, {15, 0.45}, {16, 0.88}};
  // Any charge other than 1 or -1 falls to the neutral table. An element absent from the chosen
  // table gets no correction, which is not treated as an error.
  const std::vector<E>& t = charge == 1 ? cation : charge == -1 ? anion : neutral;
  for (const E& e : t)
    if (e.z == z) return e.v;
  return 0.0;
}

// Signed corrections in mEh for particular diatomics. Unlike the atomic values, which are positive
// and negated by the caller, these already carry their sign. The pair is sorted first, so HO and
// OH both look up (8, 1) and give -0.3. The charge must match exactly, and an unlisted pair gives
// 0.
double diatomicSpinOrbit(int a, int b, int charge) {
  const int hi = std::max(a, b), lo = std::min(a, b);
  struct P {
    int charge, hi, lo;
    double v;
  };
  static const P pairs[] = {{0, 6, 1, -0.07},   {0, 8, 1, -0.3},     {0, 8, 7, -0.27},   {0, 35, 8, -2.2},
                            {1, 35, 19, -2.99}, {1, 33, 1, -3.54},   {1, 34, 1, -4.21},  {1, 35, 1, -6.26},
                            {1, 35, 9, -6.1},   {1, 35, 11, -3.93},  {1, 35, 35, -6.55}};
  for (const P& p : pairs)
    if (p.charge == charge && p.hi == hi && p.lo == lo) return p.v;
  return 0.0;
}

// A component energy from the dictionary; missing ones are collected by name.
struct Reader {
  std::vector<std::string> missing;
  // A missing value returns 0 so that the caller can go on and collect the names of all absent
  // components. The sum made from such zeros must not be used: run() checks the missing list
  // before it reports anything. A text entry counts as missing, since the pointer is read as a
  // double.
  double get(const char* entry, int row, const char* what) {
    std::int32_t isText = 0;
    const void* v = qv::io::propDGetValue(entry, &isText, row, 1, 1, nullptr);
    if (!v || isText != 0) {
      missing.push_back(what);
      return 0.0;
    }
    return *static_cast<const double*>(v);
  }
};

// The T recipe of a level: its sum (kJ/mol) becomes the heat of formation, printed and recorded in
// the archive. A failed sum gives the status 1 and the value 0; tRecipeSum printed why.
RecipeResult tRecipe(int level, std::int32_t natoms, std::FILE* verbose) {
  RecipeResult res;
  double sum = 0.0;
  const int status = tRecipeSum(level, &sum, verbose);
  if (status != 0) {
    // Status 1 is a parameter file that could not be opened. Other failures have been reported by
    // tRecipeSum() already and add no second message here.
    if (status == 1) jobPrintf("\n ERROR: T recipe parameters (Tscale%d.qvp) are not in this installation\n", level);
    res.status = 1;
    return res;
  }
  // The result is kept in hartree like that of the G recipes and turned back to kJ/mol for the
  // printed line.
  res.value = sum * kKjHartree;
  jobPrintf("\n");
  if (level <= 2) jobPrintf(" T%d", level);
  else jobPrintf(" T_%d", level);
  jobPrintf(" Heat of Formation (298K) : %10.2f kJ/mol\n", res.value * kHartreeKj);
  // If the archive cannot be updated the status becomes 1, though the value has been printed and
  // stays in the result.
  if (archiveTRecipeEnergy(res.value, res.value, natoms, "T0") != 0) res.status = 1;
  return res;
}

// The recipe's own checks: a known recipe, and a published atomic energy for every element.
bool recipeApplies(int r, int u, std::int32_t natoms, const std::int32_t* z) {
  // The recipe number is the code without its last digit: 10 is G1, 20 G2, 30 G3, 31 G3(MP2), and
  // 41 upwards are the T recipes, which need no atomic energies and so pass at once.
  if (r < 41 && r != 10 && r != 20 && r != 30 && r != 31) {
    jobPrintf("\n ERROR: Bad Gx method %d (%d)\n", r, u);
    return false;
  }
  if (r >= 41) return true;
  // Elements without a published atomic energy for this recipe fail by name.
  std::string unknown;
  for (std::int32_t i = 0; i < natoms; ++i) {
    const char* sym = qv::chem::getAtomLabel(z[i], nullptr);
    const std::string word = " " + std::string(sym ? sym : "?");
    if (atomEnergy(r, z[i]) == 0.0 && unknown.find(word) == std::string::npos) unknown += word;
  }
  if (unknown.empty()) return true;
  jobPrintf("\n ERROR: no published atomic energy for this recipe:%s\n", unknown.c_str());
  return false;
}

// The verbose file, appended to ("-" is the standard output); closed on scope exit.
class VerboseFile {
 public:
  // Opens for append so that earlier reports in the file are kept, and refuses a path whose last
  // part is a symbolic link. An empty path opens nothing and prints the message, which makes
  // gxthermo() fail.
  explicit VerboseFile(const std::string& path) {
    const int fd = path.empty() || path == "-"
                       ? -1
                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    f_ = fd >= 0 ? ::fdopen(fd, "a") : (path == "-" ? stdout : nullptr);
    if (!f_) {
      // When fdopen() fails it has not taken over the descriptor, so it must be closed here.
      if (fd >= 0) ::close(fd);
      jobPrintf("Problem opening '%s' as verbose output\n", path.c_str());
    }
  }
  ~VerboseFile() {
    if (f_ && f_ != stdout) std::fclose(f_);
  }
  // A copy would close the same stream a second time.
  VerboseFile(const VerboseFile&) = delete;
  VerboseFile& operator=(const VerboseFile&) = delete;
  std::FILE* get() const { return f_; }

 private:
  std::FILE* f_ = nullptr;
};

using Labelled = std::vector<std::pair<const char*, double>>;

// One G recipe over the molecule: electron pairs, thermal and spin-orbit terms, the recipe's
// component energies and corrections, the verbose report and the summary.
class GRecipe {
 public:
  // The z array is kept by pointer, not copied, so the caller's array must outlive the object.
  // Electron pairs are counted here because the recipes in run() need na_ and nb_.
  GRecipe(int r, int u, std::int32_t natoms, const std::int32_t* z, std::int32_t charge, std::int32_t mult)
      : r_(r), u_(u), natoms_(natoms), z_(z), charge_(charge) {
    electronPairs(mult);
  }

  // Meant for one call per object: thermal() scales its members in place, and atoms_ and ref_
  // accumulate. thermal() and spinOrbit() come before the recipe because the G3 sums include so_.
  RecipeResult run(std::FILE* v) {
    RecipeResult res;
    thermal();
    spinOrbit();
    name_ = r_ == 10 ? "G1" : r_ == 20 ? "G2" : r_ == 30 ? "G3" : "G3(MP2)";
    if (r_ == 10 || r_ == 20) g1g2();
    else if (r_ == 30) g3();
    else g3mp2();
    // Tested after the whole recipe has asked for its components, so that one message names all
    // the missing ones.
    if (!in_.missing.empty()) {
      std::string list;
      for (const std::string& m : in_.missing) list += (list.empty() ? "" : ", ") + m;
      jobPrintf("\n ERROR: %s recipe without its components: %s\n", name_, list.c_str());
      res.status = 1;
      return res;
    }
    for (std::int32_t i = 0; i < natoms_; ++i) {
      const double e = atomEnergy(r_, z_[i]);
      atoms_ += e;
      // ref_ is the enthalpy that dH is measured from. For hydrogen in G3 it is -0.501 - (217.998
      // - 6.197) * 0.00038088 = -0.58167. A lone atom's thermal_ is 2.5 RT, also about 6.197
      // kJ/mol, so an atom with ee_ at its table value gets back its tabulated 217.998 kJ/mol.
      ref_ += e - (atomHof(z_[i]) - 6.197) * kKjHartree;
    }
    res.ee = ee_;
    res.e0 = ee_ + zpe_;
    res.h298 = ee_ + thermal_;
    res.dh = res.h298 - ref_;
    report(v, res);
    summary(res);
    // With u_ 0 the thermal energies of the molecule were not read, so the electronic energy is
    // the result; otherwise it is the heat of formation. Both are in hartree.
    res.value = u_ == 0 ? ee_ : res.dh;
    return res;
  }

 private:
  void electronPairs(std::int32_t mult) {
    // A positive charge removes electrons from the valence sum and a negative one adds them.
    int n = -charge_;
    for (std::int32_t i = 0; i < natoms_; ++i) n += valence(z_[i]);
    na_ = n / 2, nb_ = n / 2;
    // An even multiplicity goes with an odd n, where n / 2 drops the odd electron and the + 1 in
    // nb_ restores the total. For n = 9, a doublet gives 5 and 4, and a quartet 6 and 3. A triplet
    // with n = 12 gives 7 and 5.
    if (mult % 2 == 0) {
      na_ = n / 2 + mult / 2;
      nb_ = n / 2 - mult / 2 + 1;
    } else if (mult > 1) {
      na_ = n / 2 + (mult - 1) / 2;
      nb_ = n / 2 - (mult - 1) / 2;
    }
    // Keeps na_ as the larger count, so that the unpaired number na_ - nb_ is not negative. A
    // multiplicity of 0 with n = 8 would otherwise leave 4 and 5.
    if (na_ < nb_) std::swap(na_, nb_);
  }

  void thermal() {
    // A single atom, or a run with u_ 0, keeps the initial values: no vibration or rotation, a
    // translation of 1.5 RT, and RT.
    if (natoms_ >= 2 && u_ != 0) {
      zpe_ = in_.get("GX_THERMO", 1, "zero-point energy");
      vib_ = in_.get("GX_THERMO", 2, "vibrational energy");
      trans_ = in_.get("GX_THERMO", 3, "translational energy");
      rot_ = in_.get("GX_THERMO", 4, "rotational energy");
      rt_ = in_.get("GX_THERMO", 5, "RT");
    }
    // Both the values read and the initial ones are in kcal/mol, so the conversion applies in
    // either case. A second call would scale them again.
    zpe_ *= kKcalHartree;
    vib_ *= kKcalHartree;
    trans_ *= kKcalHartree;
    rot_ *= kKcalHartree;
    rt_ *= kKcalHartree;
    // The vibrational energy of the frequency step already holds its zero-point energy.
    thermal_ = vib_ + rot_ + trans_ + rt_;
  }

  void spinOrbit() {
    // Equal counts mean a closed shell, which has no correction. Molecules of three or more atoms
    // also keep 0.
    if (nb_ >= na_) return;
    if (natoms_ == 1) so_ = -atomicSpinOrbit(z_[0], charge_ == 1 || charge_ == -1 ? charge_ : 0);
    else if (natoms_ == 2) so_ = diatomicSpinOrbit(z_[0], z_[1], charge_);
    // From mEh to hartree. A neutral triplet carbon atom has 3 and 1 electrons, so it gets -0.14
    // mEh, or -0.00014.
    so_ *= 0.001;
  }

  // The rows start ten further down when u_ is not 0: multi(22) reads row 34 then, and row 24
  // otherwise. Rows passed to corr() have no such shift.
  double multi(int k, const char* what) { return in_.get("MULTI_STEP_ENERGIES", (u_ != 0 ? 12 : 2) + k, what); }
  double corr(int row, const char* what) { return in_.get("CORR_ENERGIES", row, what); }

  void g1g2() {
    const bool g2 = r_ == 20;
    const double hf = multi(0, "HF/6-311G(d,p)"), mp2 = multi(2, "MP2/6-311G(d,p)"), mp4 = multi(10, "MP4/6-311G(d,p)");
    const double mp2p = multi(14, "MP2/6-311+G(d,p)"), mp4p = multi(22, "MP4/6-311+G(d,p)");
    const double mp22df = multi(26, "MP2/6-311G(2df,p)"), mp42df = multi(34, "MP4/6-311G(2df,p)");
    // Row 2 of CORR_ENERGIES holds a different energy in each recipe: the QCISD(T) value for G1
    // and the large-basis MP2 value for G2. G2 therefore takes its QCISD(T) energy from the step
    // table.
    const double qci = g2 ? multi(44, "QCISD(T)/6-311G(d,p)") : corr(2, "QCISD(T)/6-311G(d,p)");
    const double big = g2 ? corr(2, "MP2/6-311+G(3df,2p)") : 0.0;
    components_ = {{"   HF       6-311G(d,p)    ", hf},   {"   MP2(FC)  6-311G(d,p)    ", mp2},
                   {"   MP4(FC)  6-311G(d,p)    ", mp4},  {"   MP2(FC)  6-311+G(d,p)   ", mp2p},
                   {"   MP4(FC)  6-311+G(d,p)   ", mp4p}, {"   MP2(FC)  6-311G(2df,p)  ", mp22df},
                   {"   MP4(FC)  6-311G(2df,p)  ", mp42df}, {"   QCSID(T) 6-311G(d,p)    ", qci}};
    if (g2) components_.push_back({"   MP2(FC)  6-311+(2df,p)  ", big});
    const double plus = mp4p - mp4;
    // The polarization step may lower the energy but not raise it: a positive difference counts as
    // 0. The G3 recipe applies no such limit.
    const double d2df = std::min(0.0, mp42df - mp4);
    const double dqci = qci - mp4;
    // What the largest basis adds beyond the separate diffuse and polarization steps. Adding mp2
    // back is needed because it is contained in both of the subtracted energies.
    const double delta = g2 ? big - mp22df - mp2p + mp2 : 0.0;
    const double adjust = g2 ? 0.00114 * nb_ : 0.0;
    // Depends on the electron counts alone. With na_ and nb_ both 4 it is -0.02456, and the G2
    // adjustment of 0.00456 brings the total to -0.02.
    const double hlc = -0.00019 * na_ - 0.00595 * nb_;
    ee_ = mp4 + plus + d2df + dqci + delta + hlc + adjust;
    steps_ = {{" Energy MP4/6-31G(d)       ", mp4}, {"   diffuse correction      ", plus},
              {"   polarization correction ", d2df}, {"   perturbation correction ", dqci}};
    if (g2) steps_.push_back({"   basis set correction    ", delta});
    steps_.push_back({"   electron pair HLC       ", hlc});
    if (g2) steps_.push_back({"   G2 electron pair adj.   ", adjust});
  }

  void g3() {
    const double hf = multi(0, "HF/6-31G(d)"), mp2 = multi(2, "MP2/6-31G(d)"), mp4 = multi(8, "MP4/6-31G(d)");
    const double qci = multi(22, "QCISD(T)/6-31G(d)"), large = multi(28, "MP2/G3-large");
    const double mp22df = multi(32, "MP2/6-31G(2df,p)"), mp42df = multi(40, "MP4/6-31G(2df,p)");
    const double mp2p = corr(2, "MP2/6-31+G(d)"), mp4p = corr(5, "MP4/6-31+G(d)");
    components_ = {{"   HF       6-31G(d)       ", hf},     {"   MP2(FC)  6-31G(d)       ", mp2},
                   {"   MP4(FC)  6-31G(d)       ", mp4},    {"   MP2(FC)  6-31G(2df,p)   ", mp22df},
                   {"   MP4(FC)  6-31G(2df,p)   ", mp42df}, {"   MP2(FC)  6-31+G(d)      ", mp2p},
                   {"   MP4(FC)  6-31+G(d)      ", mp4p},   {"   QCSID(T) 6-31G(d)       ", qci},
                   {"   MP2(FC)  G3-large       ", large}};
    const double diffuse = mp4p - mp4, pol = mp42df - mp4, pert = qci - mp4;
    const double basis = large - mp22df - mp2p + mp2;
    const bool atom = natoms_ < 2;
    // Atoms and molecules have separate parameters. An oxygen atom as a triplet has 4 and 2
    // electrons, giving -0.006219 * 2 - 0.001185 * 2 = -0.014808. A closed-shell molecule with 4
    // pairs gives -0.025544.
    const double hlc = -(atom ? 0.006219 : 0.006386) * nb_ - (atom ? 0.001185 : 0.002977) * (na_ - nb_);
    ee_ = mp4 + diffuse + pol + pert + basis + so_ + hlc;
    steps_ = {{" Energy MP4/6-31G(d)       ", mp4},   {"   diffuse correction      ", diffuse},
              {"   polarization correction ", pol},   {"   perturbation correction ", pert},
              {"   basis set correction    ", basis}, {"   spin-orbit correction   ", so_},
              {"   electron pair HLC       ", hlc}};
    // The order is that of the stored G3_RESULTS record, to which summary() appends the common
    // values. A reader of the record depends on these positions.
    g3results_ = {mp4, diffuse, pol, pert, basis, so_, hlc};
  }

  void g3mp2() {
    const double hf = multi(0, "HF/6-31G(d)"), mp2 = multi(2, "MP2/6-31G(d)"), qci = multi(10, "QCISD(T)/6-31G(d)");
    const double large = corr(2, "MP2/G3-large");
    components_ = {{"   HF       6-31G(d)       ", hf},  {"   MP2(FC)  6-31G(d)       ", mp2},
                   {"   QCSID(T) 6-31G(d)       ", qci}, {"   MP2(FC)  G3-large       ", large}};
    // One MP2 difference stands in for the separate diffuse, polarization and basis steps of G3,
    // so no MP4 energy is needed.
    const double basis = large - mp2;
    const bool atom = natoms_ < 2;
    const double hlc = -(atom ? 0.009345 : 0.009279) * nb_ - (atom ? 0.002021 : 0.004471) * (na_ - nb_);
    ee_ = qci + basis + so_ + hlc;
    steps_ = {{" Energy QCISD(T)/6-31G(d)  ", qci}, {"   basis set correction    ", basis},
              {"   spin-orbit correction   ", so_},  {"   electron pair HLC       ", hlc}};
    g3results_ = {qci, basis, so_, hlc};
  }

  bool g3family() const { return r_ == 30 || r_ == 31; }
  const char* tag() const { return r_ == 31 ? "G3(MP2)" : g3family() ? "G3" : "G2"; }

  // The verbose report.
  void report(std::FILE* v, const RecipeResult& res) const {
    std::fprintf(v, " %s calculation\n component energies:\n", name_);
    for (const auto& [label, e] : components_) std::fprintf(v, "%s%16.6f \n", label, e);
    std::fprintf(v, "   Valence Electron Pairs  %9d \n   Unpaired Electrons      %9d \n\n", nb_, na_ - nb_);
    for (const auto& [label, e] : steps_) std::fprintf(v, "%s%16.6f \n", label, e);
    std::fprintf(v, "   ----------------------  ------------------ \n");
    // The longer name has its own format with fewer spaces, which keeps the number in the same
    // column.
    if (r_ == 31) std::fprintf(v, " G3(MP2) energy (Ee)       %16.6f \n", ee_);
    else std::fprintf(v, " %s energy (Ee)            %16.6f \n", tag(), ee_);
    // Without thermochemistry the report ends at Ee, since the lines below would show values that
    // were not computed for the molecule.
    if (u_ == 0) return;
    std::fprintf(v, "   HF/6-31G(d) zero point  %16.6f \n", zpe_);
    if (r_ == 31) std::fprintf(v, " G3(MP2) energy (Eo)       %16.6f \n", res.e0);
    else std::fprintf(v, " %s energy (Eo)            %16.6f \n", tag(), res.e0);
    std::fprintf(v, "   HF/6-31G(d) Vibrational %16.6f \n   HF/6-31G(d) Translation %16.6f \n", vib_, trans_);
    std::fprintf(v, "   HF/6-31G(d) Rotational  %16.6f \n   RT constant             %16.6f \n", rot_, rt_);
    std::fprintf(v, " %s kT energy (H298)       %16.6f \n", g3family() ? "G3" : "G2", res.h298);
    std::fprintf(v, "   Atomic Energy           %16.6f \n", atoms_);
    // The part of the reference that comes from the atomic heats of formation alone.
    if (r_ == 30) std::fprintf(v, "   Atomic correction       %16.6f \n", ref_ - atoms_);
    std::fprintf(v, " dH(298)                   %16.6f \n dH(298)                   %12.2f kCal/mol\n", res.dh,
                 res.dh * kHartreeKcal);
  }

  // The summary in the output, and the G3 family's results in the dictionary.
  void summary(const RecipeResult& res) {
    if (r_ == 31) {
      jobPrintf("\nG3(MP2)\n G3(MP2)    Ee : %17.7f hartrees\n", ee_);
      if (u_ != 0) jobPrintf(" G3(MP2)    Eo : %17.7f \n G3(MP2)   H298: %17.7f \n", res.e0, res.h298);
    } else {
      jobPrintf("\n\n %s energy (Ee)  %17.7f hartrees\n", tag(), ee_);
      if (u_ != 0) jobPrintf(" %s energy (Eo)  %17.7f \n %s       H(298) %17.7f \n", tag(), res.e0, tag(), res.h298);
    }
    if (u_ != 0)
      jobPrintf(" dH(298)         %17.7f \n                 %13.3f     kCal/mol\n                 %13.3f     kJ/mol\n",
                res.dh, res.dh * kHartreeKcal, res.dh * kHartreeKj);
    jobPrintf("\n");
    if (!g3family()) return;
    // Nine values follow the recipe's own, giving 16 in all for G3 and 13 for G3(MP2). They are
    // stored with u_ 0 as well, so the length depends on the recipe only.
    g3results_.insert(g3results_.end(), {ee_, zpe_, res.e0, vib_, trans_, rot_, res.h298, atoms_, res.dh});
    qv::io::addProperty("G3_RESULTS", static_cast<std::int32_t>(g3results_.size()), 1, 4, g3results_.data(), nullptr);
  }

  const int r_, u_;
  const std::int32_t natoms_;
  const std::int32_t* z_;
  const std::int32_t charge_;
  int na_ = 0, nb_ = 0;
  Reader in_;
  // These start in kcal/mol and are in hartree once thermal() has run.
  double zpe_ = 0, vib_ = 0, trans_ = 1.5 * kRT298, rot_ = 0, rt_ = kRT298, thermal_ = 0.0, so_ = 0.0;
  const char* name_ = "";
  Labelled components_, steps_;
  double ee_ = 0.0, atoms_ = 0.0, ref_ = 0.0;
  std::vector<double> g3results_;
};

}  // namespace

RecipeResult gxthermo(std::int32_t code, std::int32_t natoms, const std::int32_t* z, std::int32_t charge,
                      std::int32_t mult) {
  return gxthermo(code, natoms, z, charge, mult, logicalPath("VOUT"));
}

RecipeResult gxthermo(std::int32_t code, std::int32_t natoms, const std::int32_t* z, std::int32_t charge,
                      std::int32_t mult, const std::string& verbosePath) {
  // The last digit selects the kind of result and the rest the recipe: 311 is G3(MP2) with
  // thermochemistry, 300 is G3 with the electronic energy alone, and 410 is the T recipe of level
  // 1, which ignores the last digit.
  const int r = code / 10, u = code % 10;
  RecipeResult failed;
  failed.status = 1;
  // Checked before the verbose file is opened, so a rejected recipe does not create one.
  if (!recipeApplies(r, u, natoms, z)) return failed;
  const VerboseFile verbose(verbosePath);
  if (!verbose.get()) return failed;
  if (r >= 41) return tRecipe(r - 40, natoms, verbose.get());
  return GRecipe(r, u, natoms, z, charge, mult).run(verbose.get());
}

}  // namespace qv::property
