// The cLogP interface without a module, and through a fake module's slot table.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qv/clogp/clogp.h"
#include "qv/common/messages.h"

using qv::common::printToStdout;

using namespace qv;
using qv::clogp::applyCLogPKeyword;
using qv::clogp::attachCLogPModule;
using qv::clogp::CLogPMolecule;
using qv::clogp::CLogPSlots;
using qv::clogp::cLogPState;
using qv::clogp::finishBuildingCLogPModel;
using qv::clogp::kNoCLogPModule;
using qv::clogp::resetCLogPInterface;
using qv::clogp::runExtClogP;
using qv::clogp::setCLogPGoal;
using qv::clogp::setCLogPModel;
using qv::clogp::startBuildingCLogPModel;
using qv::clogp::writeCLogPmodel;

namespace {

// Collects whatever the run's output sink receives. It grows from call to call, so a test clears
// it before comparing only the latest message.
std::string printed;
void collect(const char* text) { printed += text; }

// A fake module: records its calls, hands out handles and queued errors.
struct Fake {
  // One text per recorded call, so comparing the whole list also checks the order. calcValues and
  // nextError leave no entry here.
  std::vector<std::string> calls;
  std::vector<std::string> errors;  // given by getNextError after the next call
  // initMdl returns this number and getMdl one more, so with 7 the two models loaded by "?" can be
  // told apart as 7 and 8.
  std::int32_t nextHandle = 7;
  double results[4] = {1.25, 0.5, 9e99, 9e99};
  std::vector<std::string> calcErrors;  // given after the value calculation
  // The queue nextError empties. afterCall and calcValues replace its content, and freeMol drops
  // it.
  std::vector<std::string> pending;
  // Owns the message last handed out, so the returned pointer outlives the erased queue entry. The
  // next message overwrites it.
  std::string text;
};
// The slot functions carry no context argument, so they share this one global object, which SetUp
// renews for each test.
Fake fake;
// Errors set by a test are handed over once: the next call through here makes them pending, and
// later calls start with none.
void afterCall() { fake.pending = fake.errors; fake.errors.clear(); }
std::int32_t initMdl(const char* path) { fake.calls.push_back(std::string("init ") + path); afterCall(); return fake.nextHandle; }
std::int32_t getMdl(const char* path) { fake.calls.push_back(std::string("get ") + path); afterCall(); return fake.nextHandle + 1; }
// A null return tells the caller that no message is left, which ends its reading loop.
const char* nextError() {
  if (fake.pending.empty()) return nullptr;
  fake.text = fake.pending.front();
  fake.pending.erase(fake.pending.begin());
  return fake.text.c_str();
}
// Pending errors are lost here, so they must be read before the handle is freed.
void freeMol(std::int32_t h) { fake.calls.push_back("free " + std::to_string(h)); fake.pending.clear(); }
void calcModel(std::int32_t h) { fake.calls.push_back("calc " + std::to_string(h)); afterCall(); }
void saveModel(std::int32_t h, const char* path) { fake.calls.push_back("save " + std::to_string(h) + " " + path); afterCall(); }
std::int32_t initMol(std::int32_t model) { fake.calls.push_back("mol " + std::to_string(model)); afterCall(); return 40; }
// Adding atoms and bonds does not go through afterCall, so errors queued by initMol stay pending
// meanwhile.
void addMol(std::int32_t, std::int32_t n) { fake.calls.push_back("atoms " + std::to_string(n)); }
void defAtom(std::int32_t, std::int32_t a, std::int32_t el, std::int32_t, const double*) {
  fake.calls.push_back("atom " + std::to_string(a) + " " + std::to_string(el));
}
void defBond(std::int32_t, std::int32_t a, std::int32_t b, std::int32_t o) {
  fake.calls.push_back("bond " + std::to_string(a) + "-" + std::to_string(b) + " " + std::to_string(o));
}
// The caller's array must have room for four doubles. calcErrors is copied and not cleared, so
// each calculation fails until the test empties it.
void calcValues(std::int32_t, double* r) {
  std::memcpy(r, fake.results, sizeof fake.results);
  fake.pending = fake.calcErrors;
}

CLogPSlots fakeSlots() {
  CLogPSlots s;
  s.initITMdl_p = initMdl;
  s.getITMdl_p = getMdl;
  s.getNextError_p = nextError;
  s.freeITMol_p = freeMol;
  s.calcITModel_p = calcModel;
  s.saveITModel_p = saveModel;
  s.initITMol_p = initMol;
  s.addITMolecule_p = addMol;
  s.defineITAtom_p = defAtom;
  s.defineITBond_p = defBond;
  s.calcITValues_p = calcValues;
  return s;
}

class CLogP : public ::testing::Test {
 protected:
  void SetUp() override {
    // WithoutAModuleNoValueIsMadeUp attaches nothing and relies on this reset to leave no module
    // in place.
    resetCLogPInterface();
    fake = Fake{};
    printed.clear();
    qv::common::activeRun().output.sink = collect;
  }
  void TearDown() override {
    // The sink is part of the active run, not of the fixture, so it has to be put back for tests
    // that run afterwards.
    qv::common::activeRun().output.sink = printToStdout;
    resetCLogPInterface();
  }
  // Carbon monoxide, double bond.
  static CLogPMolecule& mmff(CLogPMolecule& m, bool mmffTypes) {
    // Static because the molecule holds only pointers to these arrays, which must outlive this
    // function. Bond atoms are numbered from 1.
    static const std::int32_t elements[] = {6, 8}, bondAtoms[] = {1, 2}, orders[] = {2};
    static const double xyz[] = {0, 0, 0, 1.2, 0, 0};
    m.mmffTypes = mmffTypes;
    m.atomCount = 2;
    m.elements = elements;
    m.coordinates = xyz;
    m.bondCount = 1;
    m.bondAtoms = bondAtoms;
    m.bondOrders = orders;
    return m;
  }
};

TEST_F(CLogP, WithoutAModuleNoValueIsMadeUp) {
  CLogPMolecule m;
  // Starting from zeros shows that the 9e99 checked below was written by the call.
  double r[4] = {};
  EXPECT_EQ(runExtClogP(&mmff(m, true), "x", 0, 1, r), 1);
  for (double v : r) EXPECT_EQ(v, 9e99);
  EXPECT_EQ(printed, kNoCLogPModule);
  printed.clear();
  EXPECT_EQ(setCLogPModel("?", 0), 1);
  EXPECT_EQ(setCLogPModel("model.qvp", 0), 1);
  EXPECT_EQ(writeCLogPmodel("out.qvp"), 1);
  EXPECT_EQ(startBuildingCLogPModel(), 1);
  // One message for each of the four calls above. The finish call comes after this comparison, so
  // only its result is checked.
  EXPECT_EQ(printed, std::string(kNoCLogPModule) + kNoCLogPModule + kNoCLogPModule + kNoCLogPModule);
  EXPECT_EQ(finishBuildingCLogPModel(), 1);
}

TEST_F(CLogP, OtherAtomTypesGiveNoValue) {
  attachCLogPModule(std::array<CLogPSlots, 1>{fakeSlots()}.data());
  CLogPMolecule m;
  double r[4] = {};
  EXPECT_EQ(runExtClogP(&mmff(m, false), nullptr, 0, 0, r), 1);
  for (double v : r) EXPECT_EQ(v, 9e99);
  EXPECT_EQ(printed, "ClogP can only be calculated with MMFF94 atom types\n");
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(CLogP, AttachedModuleComputesTheMolecule) {
  const CLogPSlots slots = fakeSlots();
  attachCLogPModule(&slots);
  CLogPMolecule m;
  double r[4] = {};
  EXPECT_EQ(runExtClogP(&mmff(m, true), nullptr, 0, 0, r), 0);
  EXPECT_EQ(r[0], 1.25);
  EXPECT_EQ(r[1], 0.5);
  EXPECT_EQ(r[2], 9e99);
  EXPECT_EQ(printed, "");
  // Model 0 is passed because no model was selected, and 40 is the handle from initMol. The
  // molecule is freed last, after the values are calculated.
  const std::vector<std::string> calls = {"mol 0", "atoms 2", "atom 1 6", "atom 2 8", "bond 1-2 2", "free 40"};
  EXPECT_EQ(fake.calls, calls);
  // A module error is a failure, not a value.
  fake.calcErrors = {"bad atom type"};
  // The molecule keeps its data from the first run, and r[0] still holds 1.25, so the check below
  // proves that a failure overwrites an old value.
  EXPECT_EQ(runExtClogP(&m, nullptr, 0, 0, r), 1);
  EXPECT_EQ(r[0], 9e99);
  EXPECT_EQ(printed, " Error computing cLogP\n   > bad atom type\n");
  fake.calcErrors.clear();
  // No error is queued this time: a first value of 9e99 is enough to make the call return 1.
  fake.results[0] = 9e99;  // the module computed nothing
  EXPECT_EQ(runExtClogP(&m, nullptr, 0, 0, r), 1);
  EXPECT_EQ(r[0], 9e99);
  // With a print level the computed pair is shown.
  fake.results[0] = 1.25;
  printed.clear();
  EXPECT_EQ(runExtClogP(&m, nullptr, 0, 1, r), 0);
  EXPECT_EQ(printed, "  cLogP results:\n    from module:        1.2500 +-       0.5000\n\n");
}

TEST_F(CLogP, ModelSelectionAndLoading) {
  const CLogPSlots slots = fakeSlots();
  attachCLogPModule(&slots);
  EXPECT_EQ(setCLogPModel("", 0), 1);
  EXPECT_EQ(setCLogPModel(nullptr, 0), 1);
  EXPECT_EQ(setCLogPModel("*", 0), 0);
  EXPECT_EQ(cLogPState().currentITModel, 0);
  EXPECT_EQ(setCLogPModel("-", 0), 0);
  EXPECT_EQ(cLogPState().logPmodelNum, 0);
  // "#" selects a newly built model. None exists yet, hence 2; BuildingAndSavingAModel shows the
  // same word returning 0.
  EXPECT_EQ(setCLogPModel("#", 0), 2);
  EXPECT_EQ(printed, "Not reparametering the LogD model\n");
  printed.clear();
  EXPECT_EQ(setCLogPModel("?", 0), 0);  // default from LOGP0, user database from LOGPU
  EXPECT_EQ(cLogPState().defaultITModel, 7);
  EXPECT_EQ(cLogPState().localITModel, 8);
  EXPECT_EQ(cLogPState().currentITModel, 8);
  EXPECT_EQ(cLogPState().logPmodelNum, 1);
  ASSERT_EQ(fake.calls.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Directories before the file names are not compared.
  EXPECT_EQ(fake.calls[0].rfind("init ", 0), 0u);
  EXPECT_NE(fake.calls[0].find("logP.qvp"), std::string::npos);
  EXPECT_NE(fake.calls[1].find("userLogP.qvp"), std::string::npos);
  // A model file replaces the user model, which is released first.
  fake.calls.clear();
  fake.nextHandle = 12;
  EXPECT_EQ(setCLogPModel("mine.qvp", 3), 0);
  // Only user model 8 is freed; default model 7 stays loaded.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"free 8", "init mine.qvp"}));
  EXPECT_EQ(cLogPState().currentITModel, 12);
  EXPECT_EQ(cLogPState().logPmodelNum, 3);
  // Errors are drained and printed, and give 3; no model gives 4.
  printed.clear();
  fake.errors = {"one", "two"};
  // The handle is still 12, so a usable handle does not outweigh queued errors.
  EXPECT_EQ(setCLogPModel("broken.qvp", 0), 3);
  EXPECT_EQ(printed, " Error initializing cLogP model\n   > one\n   > two\n");
  EXPECT_EQ(nextError(), nullptr);
  fake.nextHandle = 0;
  EXPECT_EQ(setCLogPModel("empty.qvp", 0), 4);
}

TEST_F(CLogP, BuildingAndSavingAModel) {
  const CLogPSlots slots = fakeSlots();
  attachCLogPModule(&slots);
  EXPECT_EQ(finishBuildingCLogPModel(), 1);
  EXPECT_EQ(writeCLogPmodel("new.qvp"), 2);
  EXPECT_EQ(printed, " now temporary model to save 0\n");
  EXPECT_EQ(startBuildingCLogPModel(), 0);
  printed.clear();
  // Starting changes the number in the message from 0 to 1, but saving is refused until the build
  // is finished.
  EXPECT_EQ(writeCLogPmodel("new.qvp"), 2);  // between start and finish
  EXPECT_EQ(printed, " now temporary model to save 1\n");
  EXPECT_EQ(writeCLogPmodel(""), 1);
  fake.errors = {"no data"};
  printed.clear();
  // The module's message is printed, yet the result is 0 and the model can be saved and selected
  // afterwards.
  EXPECT_EQ(finishBuildingCLogPModel(), 0);
  EXPECT_EQ(printed, " Error generating new logP model\n   > no data\n");
  EXPECT_EQ(writeCLogPmodel("new.qvp"), 0);
  EXPECT_EQ(fake.calls.back(), "save 7 new.qvp");
  EXPECT_EQ(setCLogPModel("#", 0), 0);
  EXPECT_EQ(cLogPState().currentITModel, 7);
  setCLogPGoal(1.1);
  // The goal is stored in single precision, so 1.1 comes back as the nearest float, written here
  // in full.
  EXPECT_EQ(static_cast<double>(cLogPState().newGoal), 1.10000002384185791015625);
}

TEST_F(CLogP, KeywordPathsMustStayInsideTheJobDirectory) {
  const CLogPSlots slots = fakeSlots();
  attachCLogPModule(&slots);
  // A model is built first, so the refusals below come from the paths and not from a lack of
  // something to save.
  EXPECT_EQ(applyCLogPKeyword("STARTMODEL", false), 0);
  EXPECT_EQ(applyCLogPKeyword("buildmodel", false), 0);
  fake.calls.clear();
  // Covers parent steps, absolute paths, an empty path part and a trailing slash, with both ":"
  // and "=" as separator.
  const char* refused[] = {"WRITE:../x.qvp", "WRITE=/tmp/x.qvp", "WRITE:a/../../x", "WRITE:a//b",
                           "SETMODEL:/etc/passwd", "SETMODEL=../m.qvp", "WRITE:dir/"};
  for (const char* v : refused) {
    EXPECT_EQ(applyCLogPKeyword(v, false), 5) << v;
  }
  EXPECT_TRUE(fake.calls.empty());  // nothing was opened or written
  EXPECT_EQ(applyCLogPKeyword("WRITE:models/new.qvp", false), 0);
  EXPECT_EQ(fake.calls.back(), "save 7 models/new.qvp");
  EXPECT_EQ(applyCLogPKeyword("SETMODEL:mine.qvp", true), 0);
  EXPECT_EQ(cLogPState().logPmodelNum, 1);  // logD
  EXPECT_EQ(applyCLogPKeyword("SETMODEL=*", false), 0);
  EXPECT_EQ(applyCLogPKeyword("2.5", false), 0);
  // 2.5 has an exact float value, so exact comparison works here.
  EXPECT_EQ(cLogPState().newGoal, 2.5f);
  // A missing path counts as an unknown keyword, -1, and not as a refused path, 5.
  EXPECT_EQ(applyCLogPKeyword("WRITE:", false), -1);
  EXPECT_EQ(applyCLogPKeyword("nonsense", false), -1);
}

}  // namespace
