// The keyword line: effects of the table rows, rejections and their messages, tags, echo,
// the recorded keyword text and the end-of-line cut-off checks.
#include "qv/mm/read_keys.h"

#include "mm_output.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using qv::mm::addHydrogens;
using qv::mm::boundary;
using qv::mm::codeOf;
using qv::mm::createMmMolecule;
using qv::mm::energyUnits;
using qv::mm::farMultipole;
using qv::mm::freqMode;
using qv::mm::isMMkeyword;
using qv::mm::kKeywordTextLimit;
using qv::mm::minScheme;
using qv::mm::MmMolecule;
using qv::mm::MmMolecule_Count;
using qv::mm::MmMoleculePtr;
using qv::mm::MOD_ALIGNPHARM;
using qv::mm::MOD_DYNAMICS;
using qv::mm::MOD_EXTFIELD;
using qv::mm::MOD_FFVARIANT;
using qv::mm::MOD_HONORNOES;
using qv::mm::MOD_IGNOREWARN;
using qv::mm::MOD_KEEPVERBOSE;
using qv::mm::MOD_LOGP;
using qv::mm::MOD_MASANB;
using qv::mm::MOD_TYPEATOMS;
using qv::mm::printLevel;
using qv::mm::RUN_BUILDER;
using qv::mm::RUN_CONSTRAIN;
using qv::mm::RUN_DEBUG;
using qv::mm::RUN_ECHOKEYS;
using qv::mm::RUN_EXTENDTYPES;
using qv::mm::RUN_ISOMERCHECK;
using qv::mm::RUN_NOARCHIVE;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::RUN_NOTERMZMAT;
using qv::mm::RUN_ONLYPROPIN;
using qv::mm::RUN_OPTIMIZE;
using qv::mm::RUN_PRINTCOORDS;
using qv::mm::RUN_PROPARC;
using qv::mm::RUN_SECOND;
using qv::mm::RUN_SMIRC;
using qv::mm::RUN_TRACKFROZEN;
using qv::mm::RUN_UNROTATE;
using qv::mm::RUN_USEFROZEN;
using qv::mm::setMmKeys;
using qv::mm::solvModel;

namespace {

// Room for ten atoms and four constraints, with no atom placed. Creation applies fixed keyword
// lines of its own even for an empty argument, so the recorded text is not empty when a test
// starts.
MmMoleculePtr fresh() {
  std::int32_t status = 0;
  return MmMoleculePtr(createMmMolecule(10, 4, "", &status));
}

// The result owns the molecule, so a test can inspect its flags after the call. apply fills the
// members by position, so their order matters.
struct Applied {
  MmMoleculePtr mol;
  std::int32_t status;
  std::string output;
};

// The default argument is evaluated at each call, so a test without its own molecule gets a new
// one and no option leaks between cases. It is built before the capture starts, so what creation
// prints is not in the output. To apply a further line to a prepared molecule, pass it in with
// std::move.
Applied apply(const char* line, MmMoleculePtr mol = fresh()) {
  mmtest::CaptureOutput out;
  // The status needs its own statement: inside the braces below, after std::move(mol), mol.get()
  // would already be null.
  const std::int32_t status = setMmKeys(mol.get(), line);
  return {std::move(mol), status, out.text()};
}

using Check = std::function<bool(const MmMolecule&)>;

// A lambda may return the masked bits themselves; std::function turns a non-zero value into true.
struct EffectCase {
  const char* line;
  Check check;
};

// One accepted line per row family, each with what it must leave on the molecule.
TEST(ReadKeys, AcceptedKeywordsSetTheirOptions) {
  // Words act from left to right: OPT SOPT ends with the optimisation off, and SOLVENT=SM50R sets
  // the model before OPT but not after it. Numbers take C prefixes, so FREEZE=0x10-010 gives 16 to
  // 8, and the reader lets a range run downwards. With one end given, the electrostatic switching
  // region is 4 wide: FARELECT=11 ends at 15 and FARELECT2=20 starts at 16. A bare FARELECT falls
  // back to 7.0 and 9.5. CUT_OFF=12 starts its switching at 10 and needs FAR=20 beside it, as the
  // rejected lines below show.
  const EffectCase cases[] = {
      {"BUILDER_PARENT", [](const MmMolecule& m) { return (m.runFlags & RUN_BUILDER) && printLevel(m.runFlags) == 0; }},
      {"BUILDER_PARENT NOT_INTERACTIVE", [](const MmMolecule& m) { return !(m.runFlags & RUN_BUILDER); }},
      {"NO_ARCHIVE", [](const MmMolecule& m) { return m.runFlags & RUN_NOARCHIVE; }},
      {"OPT", [](const MmMolecule& m) { return m.runFlags & RUN_OPTIMIZE; }},
      {"MM:OPT", [](const MmMolecule& m) { return m.runFlags & RUN_OPTIMIZE; }},
      {"opt", [](const MmMolecule& m) { return m.runFlags & RUN_OPTIMIZE; }},
      {"OPT SOPT", [](const MmMolecule& m) { return !(m.runFlags & RUN_OPTIMIZE); }},
      {"OPT NOOPT", [](const MmMolecule& m) { return !(m.runFlags & RUN_OPTIMIZE); }},
      {"CONSTRAIN", [](const MmMolecule& m) { return m.runFlags & RUN_CONSTRAIN; }},
      {"CONSTRAIN PARTIAL NOCONSTRAINTS", [](const MmMolecule& m) { return !(m.runFlags & (RUN_CONSTRAIN | RUN_USEFROZEN)); }},
      {"HONOR_NOES", [](const MmMolecule& m) { return m.modelFlags & MOD_HONORNOES; }},
      {"USEFROZEN", [](const MmMolecule& m) { return m.runFlags & RUN_USEFROZEN; }},
      {"FREEZE", [](const MmMolecule& m) { return (m.runFlags & RUN_USEFROZEN) && m.opts.freezeFirst == 0; }},
      {"FREEZE=5", [](const MmMolecule& m) { return m.opts.freezeFirst == 1 && m.opts.freezeLast == 5; }},
      {"FREEZE=3-7", [](const MmMolecule& m) { return m.opts.freezeFirst == 3 && m.opts.freezeLast == 7; }},
      {"FREEZE=3~7", [](const MmMolecule& m) { return m.opts.freezeFirst == 3 && m.opts.freezeLast == 7; }},
      {"FREEZE=0x10-010", [](const MmMolecule& m) { return m.opts.freezeFirst == 16 && m.opts.freezeLast == 8; }},
      {"PINHEAVY", [](const MmMolecule& m) { return m.opts.pinMode == 2 && m.opts.pinRadius == 0.02 && (m.runFlags & RUN_CONSTRAIN); }},
      {"PINHEAVY=0.5", [](const MmMolecule& m) { return m.opts.pinRadius == 0.5; }},
      {"OPT CHECK_HESS", [](const MmMolecule& m) {
         // The word ends an optimisation asked for before it and picks the same frequency mode as
         // NUMERICALFREQ, without symmetry. A bare CHECK_HESS stores 2; a value, as in the next
         // row, replaces it.
         return !(m.runFlags & RUN_OPTIMIZE) && m.opts.checkHess == 2 && freqMode(m.runFlags) == 1 && (m.runFlags & RUN_NOSYMMETRY); }},
      {"CHECK_HESS=0x3", [](const MmMolecule& m) { return m.opts.checkHess == 3; }},
      {"NUM_GRAD_STEP=0.001", [](const MmMolecule& m) { return m.opts.checkHess == 99 && m.opts.numGradStep == 0.001; }},
      {"NUM_GRAD_STEP=abc", [](const MmMolecule& m) { return m.opts.numGradStep == 0.0; }},
      {"MIN2SYM", [](const MmMolecule& m) { return (m.runFlags & RUN_SECOND) && (m.runFlags & RUN_NOSYMMETRY); }},
      {"NOMOVE", [](const MmMolecule& m) { return m.runFlags & RUN_NOSYMMETRY; }},
      {"THAW=3", [](const MmMolecule& m) { return minScheme(m.runFlags) == 2 && m.opts.thawCount == 3 && (m.runFlags & RUN_CONSTRAIN); }},
      {"THAW=3 THAW", [](const MmMolecule& m) { return m.opts.thawCount == 0; }},
      {"THAW_NON_HS", [](const MmMolecule& m) { return minScheme(m.runFlags) == 6 && (m.runFlags & RUN_USEFROZEN); }},
      {"STEPPED_MIN", [](const MmMolecule& m) { return minScheme(m.runFlags) == 4; }},
      {"SIMPLE_MIN", [](const MmMolecule& m) { return minScheme(m.runFlags) == 7; }},
      {"NOHUGEHESS", [](const MmMolecule& m) { return minScheme(m.runFlags) == 5; }},
      {"STEPPED_MIN TSOPT=0.5", [](const MmMolecule& m) { return minScheme(m.runFlags) == 5 && (m.runFlags & RUN_OPTIMIZE); }},
      {"TSOPT=0.25", [](const MmMolecule& m) { return m.opts.tsFraction == 0.25; }},
      {"PCGMETHOD=3", [](const MmMolecule& m) { return m.opts.pcgMethod == 3; }},
      {"MMFF94S", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 10 && (m.modelFlags & MOD_FFVARIANT) && (m.runFlags & RUN_EXTENDTYPES); }},
      {"MMFF94S MERCK", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 10 && !(m.modelFlags & MOD_FFVARIANT); }},
      {"MMFFAQ POSTSOLVENT=NONE MMFFAQ", [](const MmMolecule& m) { return (m.opts.postSolvation & 7) == 2; }},
      {"MMFFUB", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 11; }},
      {"MM4EXT", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 128 && !(m.runFlags & RUN_EXTENDTYPES); }},
      {"MM4INT3", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 131 && (m.runFlags & RUN_EXTENDTYPES); }},
      {"MM4", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 130; }},
      {"SBYLX", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 20; }},
      {"XONLY", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 1; }},
      {"CHARMM", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 40; }},
      {"AMBER99=PARM99SB", [](const MmMolecule& m) {
         // PARM99SB has eight characters, the most a variant name may have. strcmp is needed
         // because == on amberVariant would compare addresses and not the text.
         return codeOf(m.opts.forceField) == 52 && (m.modelFlags & MOD_FFVARIANT) && std::strcmp(m.opts.amberVariant, "PARM99SB") == 0; }},
      {"AMBER98", [](const MmMolecule& m) { return codeOf(m.opts.forceField) == 50 && m.opts.amberVariant[0] == 0; }},
      {"AMBER99=SB", [](const MmMolecule& m) { return std::strcmp(m.opts.amberVariant, "SB") == 0; }},
      {"EXTEND PURE", [](const MmMolecule& m) { return !(m.runFlags & RUN_EXTENDTYPES); }},
      {"MAINTAIND0", [](const MmMolecule& m) { return m.opts.maintainD0 == 1; }},
      {"MAINTAIND0 FREED0", [](const MmMolecule& m) { return m.opts.maintainD0 == 0; }},
      {"FREQ_APPROX", [](const MmMolecule& m) { return freqMode(m.runFlags) == 2; }},
      {"FREQ_ANALYTIC", [](const MmMolecule& m) { return freqMode(m.runFlags) == 3; }},
      {"NUMERICALFREQ", [](const MmMolecule& m) { return freqMode(m.runFlags) == 1; }},
      {"TRACK_NB_FROZEN_E", [](const MmMolecule& m) { return (m.runFlags & RUN_TRACKFROZEN) && (m.runFlags & RUN_USEFROZEN); }},
      {"ISOMERCHECK NOISOMERCHECK", [](const MmMolecule& m) { return !(m.runFlags & RUN_ISOMERCHECK); }},
      {"ALIGNPH=3,0x4", [](const MmMolecule& m) { return (m.modelFlags & MOD_ALIGNPHARM) && m.opts.pharmCfdParam == 3 && m.opts.pharmMatchParam == 4; }},
      {"TESTALIGN=2", [](const MmMolecule& m) { return m.opts.pharmCfdParam == 1 && m.opts.pharmTestMode == 1 && m.opts.pharmMatchParam == 2; }},
      {"TESTALIGN=2,5", [](const MmMolecule& m) { return m.opts.pharmTestMode == 5; }},
      {"LOGP=MMFF94", [](const MmMolecule& m) { return m.modelFlags & MOD_LOGP; }},
      {"LOGP=OTHER", [](const MmMolecule& m) { return !(m.modelFlags & MOD_LOGP); }},
      {"OPT MMFF94_LOGP", [](const MmMolecule& m) {
         // MMFF94_LOGP switches off an OPT given before it and turns on atom typing along with the
         // LOGP flag.
         return !(m.runFlags & RUN_OPTIMIZE) && (m.modelFlags & MOD_LOGP) && (m.modelFlags & MOD_TYPEATOMS); }},
      {"MMFF94_LOGP=2.5", [](const MmMolecule& m) { return m.modelFlags & MOD_LOGP; }},
      {"CHECKPOINTS=5 MAX_CHECKPOINT=9", [](const MmMolecule& m) { return m.checkpointEvery == 5 && m.maxCheckpoints == 9; }},
      {"TYPE_ATOMS", [](const MmMolecule& m) { return (m.runFlags & RUN_PRINTCOORDS) && (m.modelFlags & MOD_TYPEATOMS); }},
      {"PRINTCOORDS NOCOORDS", [](const MmMolecule& m) { return !(m.runFlags & RUN_PRINTCOORDS); }},
      {"KEEPVERBOSE", [](const MmMolecule& m) { return m.modelFlags & MOD_KEEPVERBOSE; }},
      {"PRINTLEV=VERBOSE", [](const MmMolecule& m) { return printLevel(m.runFlags) == 3; }},
      {"PRINTLEV=5", [](const MmMolecule& m) { return printLevel(m.runFlags) == 5 && (m.runFlags & RUN_PRINTCOORDS); }},
      {"PRINTLEV=3", [](const MmMolecule& m) { return printLevel(m.runFlags) == 3 && !(m.runFlags & RUN_PRINTCOORDS); }},
      {"PRINT=4", [](const MmMolecule& m) { return m.opts.printEvery == 4; }},
      {"DEFUNITS=KCAL", [](const MmMolecule& m) { return energyUnits(m.modelFlags) == 0; }},
      {"DEFUNITS=HARTREE", [](const MmMolecule& m) { return energyUnits(m.modelFlags) == 2; }},
      {"DEFUNITS=KJOULE", [](const MmMolecule& m) { return energyUnits(m.modelFlags) == 1; }},
      {"DEFUNITS=EV", [](const MmMolecule& m) { return energyUnits(m.modelFlags) == 0; }},
      {"CUT_OFF=2", [](const MmMolecule& m) { return m.opts.vdwOn == 7.0 && m.opts.vdwOff == 9.5; }},
      {"FAR=20 CUT_OFF=12", [](const MmMolecule& m) { return m.opts.vdwOn == 10 && m.cutoffs.cutVdwOff == 12; }},
      {"LONGVDW", [](const MmMolecule& m) { return m.opts.vdwOff == 80 && m.cutoffs.cutFar == 100; }},
      {"FARELECT2=20", [](const MmMolecule& m) { return m.cutoffs.cutElecOn == 16 && m.cutoffs.cutElecOff == 20; }},
      {"FARELECT=11", [](const MmMolecule& m) { return m.cutoffs.cutElecOn == 11 && m.cutoffs.cutElecOff == 15; }},
      {"FARELECT", [](const MmMolecule& m) { return m.cutoffs.cutElecOn == 7.0 && m.cutoffs.cutElecOff == 9.5; }},
      {"KEEPFARELECT", [](const MmMolecule& m) { return m.opts.elecOn == 2e34 && m.opts.elecOff == 4e36; }},
      {"OPT OPTCYCLE=0", [](const MmMolecule& m) { return !(m.runFlags & RUN_OPTIMIZE) && m.opts.maxOptCycles == 0; }},
      {"TOLE=0.1 TOLG=0.2 TOLB=0.3 TOLSYM=0.4", [](const MmMolecule& m) {
         // Comparing with == works because the values are stored as read, with no arithmetic on
         // them. In the next row UPTOL=10 scales TOLG=0.2 to 2.0.
         return m.opts.energyTol == 0.1 && m.opts.gradTol == 0.2 && m.opts.distTol == 0.3 && m.opts.symTol == 0.4; }},
      {"UPTOL=10 TOLG=0.2", [](const MmMolecule& m) { return m.opts.gradTol == 2.0 && m.opts.distTol == 0.005; }},
      {"INITIALE=-3.5", [](const MmMolecule& m) { return m.opts.initialEnergy == -3.5; }},
      {"MAXSYMATOMS=200 AROMOOPSUM=4", [](const MmMolecule& m) { return m.opts.maxSymAtoms == 200 && m.opts.aromOopSum == 4; }},
      {"FFHINT=CR", [](const MmMolecule& m) { return m.hintCount == 1 && std::strcmp(m.hint(1), "CR") == 0; }},
      {"USEONLY=2-4", [](const MmMolecule& m) { return m.opts.useOnlyFirst == 2 && m.opts.useOnlyLast == 4; }},
      {"ADD_H1 ADD_H2", [](const MmMolecule& m) { return addHydrogens(m.modelFlags) == 3; }},
      {"DO_PROPARC NO_PROPARC", [](const MmMolecule& m) { return !(m.runFlags & RUN_PROPARC); }},
      {"ONLYPROPIN", [](const MmMolecule& m) { return (m.runFlags & RUN_PROPARC) && (m.runFlags & RUN_ONLYPROPIN); }},
      {"RAND_SEED=77", [](const MmMolecule& m) { return m.randomSeed == 77; }},
      {"RAND_SEED=X", [](const MmMolecule& m) { return m.randomSeed == -1; }},
      {"SAVETEMP=3", [](const MmMolecule& m) { return m.opts.refreshTime == 3.0; }},
      {"REFRESH_TIME=2 REFRESH_TIME", [](const MmMolecule& m) { return m.opts.refreshTime == 0.25; }},
      {"OPT DYNAMICS", [](const MmMolecule& m) { return (m.modelFlags & MOD_DYNAMICS) && !(m.runFlags & RUN_OPTIMIZE); }},
      {"TIME_STEP=2", [](const MmMolecule& m) { return m.opts.dynStep == 0.002; }},
      {"DYNAMICS DYN_STEP=0.5 SIM_TIME=10", [](const MmMolecule& m) { return m.opts.maxOptCycles == 22 && m.maxCycles == 22; }},
      {"SIM_TIME=10", [](const MmMolecule& m) { return m.opts.maxOptCycles == 25; }},
      {"MULTISTEP=3,4", [](const MmMolecule& m) { return m.multiStep[0] == 3 && m.multiStep[1] == 4; }},
      {"PBC VAC", [](const MmMolecule& m) { return boundary(m.modelFlags) == 0; }},
      {"CUBE=20", [](const MmMolecule& m) { return m.boxSize[2] == 20 && boundary(m.modelFlags) == 2; }},
      {"PBC BOX_XYZ=1,2,3", [](const MmMolecule& m) { return m.boxSize[1] == 2 && boundary(m.modelFlags) == 1; }},
      {"NVT2", [](const MmMolecule& m) { return m.opts.ensemble == 11 && m.opts.hEnsemble == -1; }},
      {"H_NPT NVTCOLL", [](const MmMolecule& m) { return m.opts.ensemble == 12 && m.opts.hEnsemble == -1; }},
      {"H_NPH", [](const MmMolecule& m) { return m.opts.hEnsemble == 3; }},
      {"SHAKE_H_ANGLE_BOND", [](const MmMolecule& m) { return m.opts.shakeMode == 4; }},
      {"NH_W=2 NH_Q=3 SHAKE_TOL=1e-6", [](const MmMolecule& m) { return m.barostatW == 2 && m.thermostatQ == 3 && m.shakeTol == 1e-6; }},
      {"EXTERNAL_FIELD=GRAVITY", [](const MmMolecule& m) { return (m.modelFlags & MOD_EXTFIELD) && m.opts.fieldKind == 1; }},
      {"EXTERNAL_FIELD=ELECTRIC", [](const MmMolecule& m) { return m.opts.fieldKind == 2; }},
      {"EXTERNAL_FIELD=7 EXTERNAL_FIELD=NONE", [](const MmMolecule& m) { return !(m.modelFlags & MOD_EXTFIELD) && m.opts.fieldKind == 7; }},
      {"FLAG_COLLISIONS FLAG_HBONDS", [](const MmMolecule& m) { return m.flagCollisions == 1 && m.flagHBonds == 1; }},
      {"FLAG_HYDROGEN FLAG_NONE", [](const MmMolecule& m) { return m.flagHBonds == 0; }},
      {"SOLVENT=SASA_FG", [](const MmMolecule& m) { return solvModel(m.modelFlags) == 1 && (m.opts.postSolvation & 7) == 0; }},
      {"SOLVENT=SM50R OPT", [](const MmMolecule& m) { return solvModel(m.modelFlags) == 2; }},
      {"OPT SOLVENT=SM50R", [](const MmMolecule& m) { return solvModel(m.modelFlags) == 0; }},
      {"OPT ADDSOLVENT=SM5OR", [](const MmMolecule& m) { return solvModel(m.modelFlags) == 2; }},
      {"POSTSOLVENT=SM50RCHEAP", [](const MmMolecule& m) { return (m.opts.postSolvation & 7) == 3; }},
      {"NOBADKEYWORDS SOLVENT=WHATEVER", [](const MmMolecule& m) { return solvModel(m.modelFlags) == 0; }},
      {"NO_TERM_ZMAT", [](const MmMolecule& m) { return m.runFlags & RUN_NOTERMZMAT; }},
      {"FARMPM=1 FARMPM", [](const MmMolecule& m) { return farMultipole(m.modelFlags) == 3; }},
      {"FARMPM=4", [](const MmMolecule& m) { return farMultipole(m.modelFlags) == 4; }},
      {"GRID_STEP=3 GRID_ALPHA=0.25", [](const MmMolecule& m) { return m.cutoffs.cutGridStep == 3 && m.cutoffs.cutGridAlpha == 0.25; }},
      {"ADD2SOLVBOX=\"box.dat\"", [](const MmMolecule& m) { return std::strcmp(m.solventBoxPath, "box.dat") == 0; }},
      {"IGNORE_WARNINGS XXXDEBUG", [](const MmMolecule& m) { return (m.modelFlags & MOD_IGNOREWARN) && (m.runFlags & RUN_DEBUG); }},
      {"C OPT # PBC\nNOMOVE", [](const MmMolecule& m) { return (m.runFlags & RUN_NOSYMMETRY) && boundary(m.modelFlags) == 0; }},
      {"FINDBEST=3 GASES QUORVEL RERUN_X HESS=1 READX DUMPINPUT", [](const MmMolecule& m) {
         // The text equals what creation recorded, so the words of this line are accepted but add
         // nothing to it. The space at the end belongs to the text, as recorded words are followed
         // by one.
         return m.keywordText == "DEFUNITS=KJ POSTSOLVENT=SM50R "; }},
      {"USE_MASA_NB", [](const MmMolecule& m) { return m.modelFlags & MOD_MASANB; }},
      {"SMIRC UNROTATE", [](const MmMolecule& m) { return (m.runFlags & RUN_SMIRC) && (m.runFlags & RUN_UNROTATE); }},
  };
  for (const auto& c : cases) {
    // Every row gets a new molecule. The EXPECT checks let the remaining rows run after a failure,
    // and the printed line tells which row it was.
    Applied a = apply(c.line);
    EXPECT_EQ(a.status, 0) << c.line << "\n" << a.output;
    EXPECT_TRUE(c.check(*a.mol)) << c.line;
  }
}

// The message is a piece that must occur in the output, not the whole of it; the PINHEAVY row
// gives only the middle of a sentence.
struct RejectCase {
  const char* line;
  const char* message;
};

TEST(ReadKeys, RejectedLinesSayWhy) {
  // Words are turned to upper case before they are reported, so VDW=abc appears as 'VDW=ABC'. The
  // last rows parse well and fail only in the cut-off checks, which compare the regions with each
  // other: VDW=10 starts the switching region above its end of 9.5, FARELECT2=10 lies too near
  // that 9.5, and FARELECT=20 FARELECT2=10 is upside down. CUT_OFF=12 fails here but passes with
  // FAR=20 among the accepted lines, because the far limit is 12 unless it is raised.
  const RejectCase cases[] = {
      {"NOSUCHKEY", "\nInvalid QUORVEL Mechanics option: NOSUCHKEY\n"},
      {"AMBER", "\nInvalid QUORVEL Mechanics option: AMBER\n"},
      {"AMBER94", " Bad AMBER keyword 'AMBER94'\n"},
      {"AMBER99=../x", " Bad AMBER variant name '../X' (1 to 8 letters or digits)\n"},
      {"AMBER99=ABCDEFGHIJKL", " Bad AMBER variant name 'ABCDEFGHIJKL' (1 to 8 letters or digits)\n"},
      {"MMFF94_LOGD", "\nInvalid QUORVEL Mechanics option: MMFF94_LOGD\n"},
      {"MMFF94_LOGP=STARTMODEL", "\nProblem setting up LOGP calculation (1) 'STARTMODEL'\n"},
      {"PRINTLEV=8", "\nInvalid print level\n"},
      {"PRINTLEV=X", "\n Invalid option for 'PRINTLEV=X'\n"},
      {"TSOPT=2", "\nInvlaid value for TSOPT keyword (2.000000)\n"},
      {"BOX_XYZ=1,2", " Bad value for BOX_XYZ=1,2\n"},
      {"NOSE_HOOVER=1", " Internal keyword 'NOSE_HOOVER=1' not implemented.\n"},
      {"SOLVENT=WATER", "\nInvalid Solvation Method 'WATER'  (SOLVENT=WATER)\n"},
      {"PINHEAVY=0.001", "below the smallest allowed"},
      {"FREEZE=3-", "\n Invalid option for 'FREEZE=3-'\n"},
      {"OPTCYCLE=X", "\n Invalid option for 'OPTCYCLE=X'\n"},
      {"OPTCYCLE", "\nInvalid QUORVEL Mechanics option: OPTCYCLE\n"},
      {"TSOPT", "\nInvalid QUORVEL Mechanics option: TSOPT\n"},
      {"VDW=abc", "\n Invalid option for 'VDW=ABC'\n"},
      {"TOUCH=2", "\nEnd of 'touch' region (2.000000 VdW) is too large,\n"},
      {"NEAR=11", "\nEnd of 'near' region (11.000000 VdW) is too large,\n"},
      {"VDW=10", "\nVan-der-Wall cuttof region is incorrect [10.000000..9.500000]\n"},
      {"CUT_OFF=12", "\nEnd of 'VdW-switching region' region (12.000000 VdW) is too large,\n"},
      {"FARELECT2=10", "\nElectrostatic cuttoff (10.000000) range is too close to the VdW (9.500000)\n"},
      {"FARELECT=20 FARELECT2=10", "\nBeginning of the charge cuttof region (20.000000..10.000000) A) is invalid\n"},
  };
  for (const auto& c : cases) {
    Applied a = apply(c.line);
    // Unreadable words and failed cut-off checks share status 4, so only the message tells them
    // apart.
    EXPECT_EQ(a.status, 4) << c.line;
    EXPECT_NE(a.output.find(c.message), std::string::npos) << c.line << " printed:\n" << a.output;
  }
}

TEST(ReadKeys, KeywordsBeforeTheFailingOneStaySetAndLaterOnesAreNotRead) {
  // Reading goes word by word and stops at PRINTLEV=X. Nothing is rolled back: OPT has already set
  // its flag and keeps it, and NOMOVE is not reached. After status 4 the molecule is therefore
  // partly configured.
  Applied a = apply("OPT PRINTLEV=X NOMOVE");
  EXPECT_EQ(a.status, 4);
  EXPECT_TRUE(a.mol->runFlags & RUN_OPTIMIZE);
  EXPECT_FALSE(a.mol->runFlags & RUN_NOSYMMETRY);
  // A failed cut-off check keeps the option values but not the later cut-off entries.
  Applied b = apply("NEAR=11");
  EXPECT_EQ(b.mol->opts.nearCut, 11);
  EXPECT_EQ(b.mol->cutoffs.cutNear, 11);
  EXPECT_EQ(b.mol->cutoffs.cutFar, 12);
}

TEST(ReadKeys, UnknownWordsPassUnderNoBadKeywordsAndAreRecorded) {
  // Without the first word NOSUCHKEY gives status 4, as in the table of rejected lines. With it
  // the word is kept in the text, and the space in the search string is the separator written
  // after it.
  Applied a = apply("NOBADKEYWORDS NOSUCHKEY");
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.mol->keywordText.find("NOSUCHKEY "), std::string::npos);
}

TEST(ReadKeys, TagsJumpToTheirMarkerOrEndTheLine) {
  // The tag #@T jumps to ##T. NOMOVE and PBC lie between them and are skipped, while OPT before
  // and FREQ after take effect; FREQ sets frequency mode 1.
  Applied jump = apply("OPT #@T NOMOVE PBC ##T FREQ");
  EXPECT_EQ(jump.status, 0);
  EXPECT_TRUE(jump.mol->runFlags & RUN_OPTIMIZE);
  EXPECT_FALSE(jump.mol->runFlags & RUN_NOSYMMETRY);
  EXPECT_EQ(boundary(jump.mol->modelFlags), 0u);
  EXPECT_EQ(freqMode(jump.mol->runFlags), 1u);

  // TOLE=1 stands where PBC stood in the line above, and the marker is not found. The status stays
  // 0 despite the message, and everything after the tag is dropped, FREQ included.
  Applied missing = apply("OPT #@T NOMOVE TOLE=1 ##T FREQ");
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.output.find("ERROR: tag 'T' not found.  Ignoring remaining keywords.\n"), std::string::npos);
  EXPECT_EQ(freqMode(missing.mol->runFlags), 0u);
  EXPECT_EQ(missing.mol->opts.energyTol, 0);

  // A marker met without a jump ends the line, so NOMOVE is not read.
  Applied stop = apply("OPT ##X NOMOVE");
  EXPECT_FALSE(stop.mol->runFlags & RUN_NOSYMMETRY);
  // A # with text attached is skipped as one word and reading goes on. A # standing alone also
  // drops the PBC after it, up to the line break, as a row of the accepted lines shows.
  Applied skip = apply("OPT #comment NOMOVE");
  EXPECT_TRUE(skip.mol->runFlags & RUN_NOSYMMETRY);
}

TEST(ReadKeys, EchoBreaksTheLineEveryFiveKeywords) {
  auto mol = fresh();
  // NOBADKEYWORDS stays in force on the molecule, so on a line of its own it lets A1 to A6 pass
  // without appearing in the echo.
  setMmKeys(mol.get(), "NOBADKEYWORDS");
  // The flag is set by hand after that call, so only the next line is echoed.
  mol->runFlags |= RUN_ECHOKEYS;
  Applied a = apply("A1 A2 A3 A4 A5 A6", std::move(mol));
  // The break comes after the fifth word, and the space that follows each word stays in place
  // before it.
  EXPECT_EQ(a.output, "KEYWORDS: A1 A2 A3 A4 A5 \n      ... A6 \n");
}

TEST(ReadKeys, DumpKeywordsEchoesTheLineSoFarAndTheMissingLines) {
  auto mol = fresh();  // creation applied two lines already
  Applied a = apply("OPT NOMOVE DUMPKEYS PBC", std::move(mol));
  // DUMPKEYS starts the echo in mid-line, so the words already read are printed first, then the
  // number of earlier lines that were not echoed, here the 2 from creation, and then the rest of
  // the line, DUMPKEYS included.
  EXPECT_EQ(a.output, "KEYWORDS: OPT NOMOVE   [Missing at least 2 keywords] DUMPKEYS PBC \n");
}

TEST(ReadKeys, KeywordTextStopsAtItsLimitWithOneMark) {
  auto mol = fresh();
  // The repeats have to run past kKeywordTextLimit, or no mark appears and the test fails; raise
  // the count along with the limit.
  for (int i = 0; i < 400; ++i) setMmKeys(mol.get(), "NOMOVE");
  const std::string& text = mol->keywordText;
  // The text may end a little beyond the limit because the mark is added to it; 20 bounds that
  // excess.
  EXPECT_LT(text.size(), kKeywordTextLimit + 20);
  EXPECT_EQ(text.substr(text.size() - 7), " ......");
  // The first and the last occurrence being the same shows that the mark was written once,
  // although more lines kept coming after the limit.
  EXPECT_EQ(text.find(" ......"), text.rfind(" ......"));
}

TEST(ReadKeys, BufferOfAnEarlierLineStaysForLaterLines) {
  auto mol = fresh();
  setMmKeys(mol.get(), "BUFFER=20");
  // The second line says nothing about BUFFER and must not put a default back. The option keeps
  // the percentage as typed, 20, while the cut-off table holds the fraction, 20 / 100 = 0.2.
  setMmKeys(mol.get(), "OPT");
  EXPECT_DOUBLE_EQ(mol->cutoffs.cutBuffer, 0.2);
  EXPECT_DOUBLE_EQ(mol->opts.bufferPct, 20);
}

TEST(ReadKeys, CreationUnitsAreOverriddenByTheFixedLines) {
  std::int32_t status = 0;
  // KCAL has unit code 0, but a fixed line that creation applies afterwards contains DEFUNITS=KJ,
  // so code 1 wins. To choose the units, call setMmKeys after creation, as the DEFUNITS rows above
  // do.
  MmMoleculePtr m(createMmMolecule(3, 0, "DEFUNITS=KCAL", &status));
  EXPECT_EQ(energyUnits(m->modelFlags), 1u);
}

TEST(ReadKeys, ValidityTestLeavesNoTrace) {
  // This molecule must exist before MmMolecule_Count is read, so that the count differs later only
  // if isMMkeyword leaves a molecule behind.
  auto mol = fresh();
  const std::uint32_t run = mol->runFlags;
  // A copy, not a reference: a reference would follow any change to the text and still compare
  // equal to it.
  const std::string text = mol->keywordText;
  const std::int32_t created = MmMolecule_Count;
  mmtest::CaptureOutput out;
  // isMMkeyword takes a whole line and no molecule. It answers 1 for a line that is accepted, the
  // reverse of setMmKeys, where 0 means success.
  EXPECT_EQ(isMMkeyword("OPT PBC FFHINT=CR"), 1);
  EXPECT_EQ(mol->runFlags, run);
  EXPECT_EQ(mol->keywordText, text);
  EXPECT_EQ(mol->hintCount, 0);
  EXPECT_EQ(MmMolecule_Count, created);
  EXPECT_EQ(isMMkeyword("OPT MMFF94"), 1);
  // An invalid line gives 0 and still prints its reason, so a caller that only probes a word also
  // produces output.
  EXPECT_EQ(isMMkeyword("NOSUCHKEY"), 0);
  EXPECT_NE(out.text().find("Invalid QUORVEL Mechanics option: NOSUCHKEY"), std::string::npos);
  // An empty line holds no bad word and counts as valid.
  EXPECT_EQ(isMMkeyword(""), 1);
}

TEST(ReadKeys, ErrorFunctionSelfTestPasses) {
  // The word runs the self-test while the line is being read. A status of 0 would also come from a
  // word that does nothing, so the printed line is what shows that the test ran and passed.
  Applied a = apply("XXXTESTDERF");
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.output.find("\nDERF passed test\n"), std::string::npos);
}

}  // namespace
