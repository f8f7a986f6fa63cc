// Which programs run a job: the command list's step words for the keyword lines a chemist types,
// on drug-sized molecules. Our own ab initio back end gets every task it runs; the outside engine
// only what it cannot do.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "qv/composer/cmd_list.h"
#include "qv/composer/task_step.h"
#include "qv/prefs/prefs.h"

using namespace qv;
using namespace qv::composer;

namespace {

constexpr std::int32_t kMemory = 12582912;  // 96 MB, the least default job memory

using Formula = std::vector<std::pair<int, int>>;
const Formula kAspirin = {{6, 9}, {1, 8}, {8, 4}};            // C9H8O4, 133 functions in 3-21G
const Formula kCaffeine = {{6, 8}, {1, 10}, {7, 4}, {8, 2}};  // C8H10N4O2
const Formula kChlorpromazine = {{6, 17}, {1, 19}, {17, 1}, {7, 2}, {16, 1}};  // C17H19ClN2S
const Formula kIodobenzene = {{6, 6}, {1, 5}, {53, 1}};
const Formula kCyclophosphamide = {{6, 7}, {1, 15}, {17, 2}, {7, 2}, {8, 2}, {15, 1}};  // 29 atoms
const Formula kImatinib = {{6, 29}, {1, 31}, {7, 7}, {8, 1}};                           // 68 atoms
// Alkanes at and just past the 221 atoms the back end's deck holds.
const Formula kC73H148 = {{6, 73}, {1, 148}};
const Formula kC74H150 = {{6, 74}, {1, 150}};

CmdListParams molecule(const std::string& keywords, const Formula& formula, int multiplicity = 1) {
  CmdListParams p;
  p.currentKeywords = keywords;
  for (auto [z, n] : formula) p.atomCounts[static_cast<size_t>(z)] = n;
  p.multiplicity = multiplicity;
  return p;
}

// The step words of the list, in order, without "Run".
std::string programs(const CmdListParams& p, std::int32_t memory = kMemory) {
  std::vector<char> out(kCmdListSize, '\0');
  CmdListOptions o;
  o.memoryWords = memory;
  CmdList2(p, o, out.data(), kCmdListSize);
  std::istringstream in(out.data());
  std::string line, list;
  while (std::getline(in, line))
    if (line.rfind("Run", 0) == 0) list += (list.empty() ? "" : " ") + line.substr(3);
  return list;
}

// The keyword line of the n-th step run by the program (from 0).
std::string stepKeywords(const CmdListParams& p, const std::string& program, int n) {
  std::vector<char> out(kCmdListSize, '\0');
  CmdListOptions o;
  o.memoryWords = kMemory;
  CmdList2(p, o, out.data(), kCmdListSize);
  std::istringstream in(out.data());
  std::string line;
  int seen = -1;
  while (std::getline(in, line))
    if (line == "Run" + program && ++seen == n && std::getline(in, line)) return line;
  return "";
}

TEST(EngineRouting, OwnBackEndRunsWhatItCanOnDrugSizedMolecules) {
  const std::string init = "InitializeJob ";
  const std::string props = " Semiempirical Property";
  const struct Case {
    const char* keywords;
    const Formula* formula;
    std::string programs;
  } cases[] = {
      // Hartree-Fock energies, optimisations and frequencies of any size the direct SCF allows.
      {"SOPT HF 3-21G", &kAspirin, init + "Semiempirical Abinitio" + props},
      {"OPT HF 3-21G", &kAspirin, init + "Mechanics Semiempirical Abinitio" + props},
      {"OPT HF 3-21G FREQ", &kAspirin, init + "Mechanics Semiempirical Abinitio Abinitio" + props},
      {"OPT HF 3-21G FREQ GUESS=CORE", &kAspirin, init + "Mechanics Abinitio Abinitio" + props},
      {"SOPT HF 3-21G FREQ", &kAspirin, init + "Semiempirical Abinitio Abinitio" + props},
      {"TSOPT HF 3-21G", &kAspirin, init + "Semiempirical Abinitio" + props},
      {"OPT HF 6-31G*", &kCaffeine, init + "Mechanics Semiempirical Abinitio" + props},
      {"OPT HF 6-311+G**", &kCaffeine, init + "Mechanics Semiempirical Abinitio" + props},
      // Molecules up to the 221 atoms the back end's deck holds are ours (chlorpromazine has 40,
      // imatinib 68); past it the job goes outside.
      {"OPT HF 6-31G*", &kChlorpromazine, init + "Mechanics Semiempirical Abinitio" + props},
      {"GRADIENT HF 3-21G*", &kChlorpromazine, init + "Semiempirical Abinitio" + props},
      {"SOPT HF 3-21G", &kImatinib, init + "Semiempirical Abinitio" + props},
      // MP2 energies are ours; MP2 derivatives are not.
      {"SOPT MP2 6-31G*", &kCaffeine, init + "Semiempirical Abinitio" + props},
      {"SOPT RMP2=FC 6-31G*", &kAspirin, init + "Semiempirical Abinitio" + props},
      // A closed shell's direct MP2 takes the rows of its half-transformed arrays in parts when
      // one orbital's (ncart^2 (ncart+1)/2 words) does not fit: chlorpromazine's 361 functions
      // and cyclophosphamide's 380 of 6-311G** run in the 96 MB; imatinib's direct SCF does not.
      {"SOPT MP2 6-31G*", &kCyclophosphamide, init + "Semiempirical Abinitio" + props},
      {"SOPT MP2 6-311G**", &kCyclophosphamide, init + "Semiempirical Abinitio" + props},
      {"SOPT MP2 6-31G*", &kChlorpromazine, init + "Semiempirical Abinitio" + props},
      {"SOPT MP2 6-31G*", &kImatinib, init + "Kelvo" + props},
      {"OPT MP2 6-31G*", &kCaffeine, init + "Mechanics Kelvo" + props},
      {"SOPT MP2 6-31G* FREQ", &kCaffeine, init + "Kelvo" + props},
      // What our back end has no code or basis for.
      {"SOPT B3LYP 6-31G*", &kAspirin, init + "Kelvo" + props},
      {"SOPT CCSD 6-31G*", &kAspirin, init + "Kelvo" + props},
      {"SOPT HF CC-PVDZ", &kAspirin, init + "Kelvo" + props},
      {"SOPT HF 6-31G*", &kIodobenzene, init + "Kelvo" + props},
      {"SOPT HF 3-21G NMR", &kAspirin, init + "Semiempirical Abinitio Kelvo" + props},
      // The job's own engine words still decide.
      {"SOPT HF 3-21G KELVO", &kAspirin, init + "Kelvo" + props},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    EXPECT_EQ(programs(molecule(c.keywords, *c.formula)), c.programs);
  }
}

TEST(EngineRouting, TooLittleJobMemoryForTheDirectScfGoesOutside) {
  // The job memory decides at exactly what the direct SCF of the run type needs.
  const auto atoms = molecule("", kAspirin).atomCounts;
  const std::int64_t energy = DirectScfWords("3-21G", atoms.data(), false, false, 1);
  const std::int64_t open = DirectScfWords("3-21G", atoms.data(), true, false, 1);
  const std::int64_t opt = DirectScfWords("3-21G", atoms.data(), false, false, 3);
  std::printf("  aspirin 3-21G direct SCF: energy %lld, open shell %lld, optimisation %lld words\n",
              static_cast<long long>(energy), static_cast<long long>(open), static_cast<long long>(opt));
  EXPECT_LT(energy, open);
  EXPECT_LT(energy, opt);
  EXPECT_LT(opt, kMemory / 10);  // a tenth of the default memory holds it
  const auto memory = [](std::int64_t words) { return static_cast<std::int32_t>(words); };
  EXPECT_EQ(programs(molecule("SOPT HF 3-21G", kAspirin), memory(energy)),
            "InitializeJob Semiempirical Abinitio Semiempirical Property");
  EXPECT_EQ(programs(molecule("SOPT HF 3-21G", kAspirin), memory(energy - 1)),
            "InitializeJob Kelvo Semiempirical Property");
  EXPECT_EQ(programs(molecule("SOPT HF 3-21G", kAspirin, 2), memory(open - 1)),
            "InitializeJob Kelvo Semiempirical Property");
}

TEST(EngineRouting, MemoryDecidesExactlyAtTheDirectScfAndMp2Need) {
  // Alkanes of 5 to 60 carbons in 6-31G* (from 99 to 1082 functions), HF and MP2: ours at the
  // words the back end's estimate and blocks need, outside one word below. The MP2's need stays
  // within a few direct SCFs' of the HF's (its rows may be taken in parts), so that molecules
  // whose SCF fits are not sent outside for their MP2 alone.
  for (int n : {5, 12, 20, 30, 45, 60}) {
    const Formula alkane = {{6, n}, {1, 2 * n + 2}};
    const auto atoms = molecule("", alkane).atomCounts;
    const std::int64_t hf = DirectScfWords("6-31G*", atoms.data(), false, false, 1),
                       mp2 = DirectScfWords("6-31G*", atoms.data(), false, true, 1);
    SCOPED_TRACE(testing::Message() << "C" << n << ": HF " << hf << ", MP2 " << mp2 << " words");
    EXPECT_GE(mp2, hf);
    EXPECT_LT(mp2, 3 * hf);
    for (const auto& [keywords, need] :
         {std::pair{"SOPT HF 6-31G*", hf}, std::pair{"SOPT MP2 6-31G*", mp2}}) {
      SCOPED_TRACE(keywords);
      const auto words = static_cast<std::int32_t>(need);
      const std::string ours = programs(molecule(keywords, alkane), words),
                        outside = programs(molecule(keywords, alkane), words - 1);
      EXPECT_NE(ours.find("Abinitio"), std::string::npos) << ours;
      EXPECT_EQ(ours.find("Kelvo"), std::string::npos) << ours;
      EXPECT_NE(outside.find("Kelvo"), std::string::npos) << outside;
      EXPECT_EQ(outside.find("Abinitio"), std::string::npos) << outside;
    }
  }
}

// Without a preference or rc file the job memory is the suite's default, a quarter of the
// machine's memory: a large HF or MP2 job stays on our back end, as with the preference raised.
TEST(EngineRouting, TheDefaultJobMemoryFollowsTheMachineAndKeepsLargeJobsOurs) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv_routing_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const char* home = std::getenv("HOME");
  const std::string keptHome = home != nullptr ? home : "";
  setenv("QUORVEL_PREFS_DIR", dir.c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  unsetenv("KV");
  unsetenv("QUOR_KELVORC");
  qv::prefs::resetCache();
  EXPECT_EQ(ComposerJobMemory(0), qv::prefs::defaultJobMemoryMB() * 131072);
  // Imatinib's direct SCF in 6-31G* needs about 109 MB: a machine of 512 MB or more holds it.
  if (qv::prefs::defaultJobMemoryMB() >= 128) {
    EXPECT_EQ(programs(molecule("SOPT HF 6-31G*", kImatinib), 0), "InitializeJob Semiempirical Abinitio Semiempirical Property");
    EXPECT_EQ(programs(molecule("SOPT HF 6-31G*", kImatinib), kMemory), "InitializeJob Kelvo Semiempirical Property");
  }
  unsetenv("QUORVEL_PREFS_DIR");
  setenv("HOME", keptHome.c_str(), 1);
  qv::prefs::resetCache();
  std::filesystem::remove_all(dir);
}

TEST(EngineRouting, MoleculesUpToTheDecksRoomAreOursWhenTheJobMemoryHoldsThem) {
  // The back end's deck holds 221 atoms; below that the job memory decides (imatinib's 617
  // functions of 6-31G* need about 109 MB of direct SCF, over 96 MB).
  constexpr std::int32_t k128Mb = 16777216, k512Mb = 67108864;
  const struct Case {
    const char* keywords;
    const Formula* formula;
    std::int32_t memory;
    const char* programs;
  } cases[] = {
      {"SOPT HF 6-31G*", &kImatinib, kMemory, "InitializeJob Kelvo Semiempirical Property"},
      {"SOPT HF 6-31G*", &kImatinib, k128Mb, "InitializeJob Semiempirical Abinitio Semiempirical Property"},
      {"SOPT HF STO-3G", &kC73H148, k512Mb, "InitializeJob Semiempirical Abinitio Property"},
      {"SOPT HF STO-3G", &kC74H150, k512Mb, "InitializeJob Kelvo Property"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keywords) + ", " + std::to_string(c.memory) + " words");
    EXPECT_EQ(programs(molecule(c.keywords, *c.formula), c.memory), c.programs);
  }
  // The guess step of a molecule past the old limit of 30 atoms is the PM3 archive.
  const std::string guess = stepKeywords(molecule("SOPT HF 3-21G", kImatinib), "Semiempirical", 0);
  EXPECT_NE(guess.find(" PM3 "), std::string::npos) << guess;
  EXPECT_NE(guess.find("GUESSONLY"), std::string::npos) << guess;
}

TEST(EngineRouting, FrequenciesAfterAnOptimisationReadTheOptimisedGeometry) {
  // Whatever the guess, the frequency step takes its geometry from the optimisation's archive.
  for (const char* keywords :
       {"OPT HF 3-21G FREQ GUESS=CORE", "OPT HF 3-21G FREQ GUESS=HUCKEL", "OPT HF 3-21G FREQ"}) {
    SCOPED_TRACE(keywords);
    const CmdListParams p = molecule(keywords, kAspirin);
    const std::string opt = stepKeywords(p, "Abinitio", 0), freq = stepKeywords(p, "Abinitio", 1);
    EXPECT_NE(opt.find(" OPT "), std::string::npos);
    EXPECT_EQ(opt.find("FREQ"), std::string::npos);
    EXPECT_NE(freq.find(" FREQ "), std::string::npos);
    EXPECT_EQ(freq.find(" OPT "), std::string::npos);
    EXPECT_NE(freq.find(" READGEOM "), std::string::npos);
  }
  // A single point's frequencies are at the deck's geometry anyway.
  EXPECT_EQ(stepKeywords(molecule("SOPT HF 3-21G FREQ", kAspirin), "Abinitio", 1).find("READGEOM"),
            std::string::npos);
}

}  // namespace
