// Fits of paired centre sets: equal to weighted least squares when every pair is inside, the
// search over reference triples with an outlier, required pairs, and the optimiser's early exit.
#include "../../mm/tests/mm_output.h"
#include "qv/align/align_fit.h"
#include "qv/common/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace qv;
using qv::align::alignCoordsC;
using qv::align::AlignCoordsJob;
using qv::align::AlignCoordsResult;
using qv::align::AlignFrame;
using qv::align::AlignProblem;
using qv::align::doSuperR;
using qv::align::Trans4;
using qv::align::Trans4x3;

namespace {

using Capture = mmtest::CaptureOutput;
// A reference to the harness's shared text, so each test reads what its latest Capture collected.
// The exact counts below need a Capture to be in scope before the call that prints.
std::string& captured = mmtest::captured();

// Steps one character past each hit rather than past the whole match, so overlapping occurrences
// would also be counted.
int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// RDKit 2022.09.3 rdAlignment.GetAlignmentTransform with weights w/(0.6 r)^2, reflect off
// (tests/reference/align/kabsch_rdkit.py).
const double kMol[] = {-2.2285787833848021, -0.0043328253593104549, 0.60899014574014476, -2.8278659497683325, -2.1124434925352644, 2.5692661377622166, -2.5774765430748188, -2.2213563036042121, 2.6899707197506508, 0.731301556778297, -0.7860412576212541, 0.068340130819575684, 0.97705771510079575, -1.3481471054332241, -2.1721915627982682, 1.7282375670239514, 1.0221635046149027, 0.074293880898962605};
// Six points as x, y, z triples, so point i starts at 3 * i; the radius and weight arrays below
// hold one entry per pair in the same order.
const double kTemplate[] = {1.6230834710952977, -4.2600221693478186, 0.6046386759729806, 0.68855824657683018, -5.249600133793721, 3.2573813670329401, 0.51779491675005074, -5.1099512557224243, 3.4201142304031951, 1.4123661701353105, -1.3486440927474166, 1.2820299894050875, 3.6504308663895442, -0.3384017509331006, 0.9913461234521217, 0.58883426391664995, -0.41514661204746156, -0.40517849863766131};
const double kRadius[] = {1.3366811786379553, 1.101108013894019, 1.4507155393440885, 1.1085741287092641, 1.0165373436887144, 1.1003844770806097};
const double kWeight[] = {1.0186218106334592, 1.2033622451337269, 1.8592015083433409, 1.5460416331044466, 1.0089809911136678, 0.52531582264624677};
// Row-major, with the translation in elements 3, 7 and 11. The transform from alignCoordsC is
// column-major, so comparisons have to swap the indices.
const double kRdkitTransform[] = {-0.28797002395357479, -0.33373997281017947, -0.89760286087603247, 1.4757761169594763, 0.95722892318747799, -0.072873919627145387, -0.28000389363635203, -2.0149857788692396, 0.028036653108364722, -0.93984414792391879, 0.34045105917832624, 0.47478651198146155, 0, 0, 0, 1};
const double kRdkitObjective = 0.068182187528510851;

// Copies of the outputs, so a result outlives the work arrays that run() owns. The starting inside
// = -1 cannot be mistaken for a real count.
struct Fit {
  std::int32_t result = 0, inside = -1;
  double value1 = 0, value2 = 0, T[16] = {};
  std::vector<unsigned char> status;
};

// Runs alignCoordsC on n pairs with freshly allocated work arrays of 3 * n doubles. A null weight
// or required pointer is handed on as it is, and the verbosity defaults to silent.
Fit run(std::int32_t n, std::int32_t type, std::int32_t numRequired, const double* templ, const double* mol,
        const double* radius, const double* weight, const std::int32_t* required, std::int32_t verbosity = 0) {
  Fit fit;
  std::vector<double> molXyz(mol, mol + 3 * n), molWork(3 * n), templWork(3 * n);
  // Filled with 9, which is none of the statuses 0, 1 and 2, so an entry that the fit leaves
  // unwritten shows up in the checks.
  fit.status.assign(static_cast<std::size_t>(n), 9);
  const AlignCoordsJob job{.n = n,
                           .type = type,
                           .numRequired = numRequired,
                           .templXyz = templ,
                           .molXyz = molXyz.data(),
                           .radius = radius,
                           .weight = weight,
                           .required = required,
                           .molWork = molWork.data(),
                           .templWork = templWork.data(),
                           .status = fit.status.data()};
  AlignCoordsResult out;
  fit.result = alignCoordsC(job, out, verbosity);
  fit.value1 = out.value1, fit.value2 = out.value2, fit.inside = out.numInside;
  std::copy(out.transform, out.transform + 16, fit.T);
  // After the fit molWork must hold the molecule's original coordinates bit for bit, not the moved
  // ones. The check sits in the helper so that each fit made through it is covered.
  for (int k = 0; k < 3 * n; ++k) EXPECT_EQ(molWork[static_cast<std::size_t>(k)], mol[k]);
  return fit;
}

// Multiplies by a column-major matrix: T[0..2] is the image of the x axis and T[12..14] the shift.
// It is not interchangeable with Trans4x3, which reads the row-major layout of Trans4. The output
// must not alias p, because out[0] is written before p[0] is read again for the next row.
void apply(const double* T, const double* p, double* out) {
  for (int r = 0; r < 3; ++r) out[r] = T[r] * p[0] + T[4 + r] * p[1] + T[8 + r] * p[2] + T[12 + r];
}

// A rigid motion of the molecule's points.
std::vector<double> moved(const double* mol, int n, const double* rot, const double* shift) {
  double M[16];
  // Trans4 takes the shift before the angles, the reverse of this helper's own parameter order.
  Trans4(M, shift[0], shift[1], shift[2], rot[0], rot[1], rot[2]);
  std::vector<double> out(3 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) Trans4x3(M, mol + 3 * i, out.data() + 3 * i);
  return out;
}

}  // namespace

// While each squared distance t stays at or below o = (0.6 r)^2, the plain term t/o and the
// saturating term t/(3o) differ only by a constant factor. Both then have the same minimiser,
// which is why one reference transform serves all three types.
TEST(AlignCoords, EveryPairInsideEqualsWeightedLeastSquares) {
  for (std::int32_t type : {1, 2, 3}) {
    const Fit fit = run(6, type, 0, kTemplate, kMol, kRadius, kWeight, nullptr);
    EXPECT_EQ(fit.result, 0);
    EXPECT_EQ(fit.inside, 6);
    for (unsigned char s : fit.status) EXPECT_EQ(s, 0);
    // The division by 3 needs each pair within o. The objective bounds this: even if the whole
    // 0.068 fell on the pair with the smallest weight, 0.525, its t/o would be about 0.13, well
    // below 1.
    const double plain = kRdkitObjective, saturating = kRdkitObjective / 3;
    // Type 1 reports the plain sum first and the saturating one second; types 2 and 3 report them
    // the other way round. The tolerance is relative, about 7e-10 for the plain value.
    EXPECT_NEAR(fit.value1, type == 1 ? plain : saturating, 1e-8 * fit.value1) << type;
    EXPECT_NEAR(fit.value2, type == 1 ? saturating : plain, 1e-8 * fit.value2) << type;
    // Indices are swapped between the two layouts: for r = 0, c = 3 it compares fit.T[12] with
    // kRdkitTransform[3], the x shift 1.4757761. The pose gets a looser tolerance than the value
    // because near a minimum the objective changes only with the square of a pose error.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(fit.T[4 * c + r], kRdkitTransform[4 * r + c], 1e-5) << r << c;
  }
  // Without a second value the other outputs are still delivered.
  std::vector<double> molXyz(kMol, kMol + 18), molWork(18), templWork(18);
  unsigned char status[6];
  // Built by hand because run() has no way to clear wantValue2. The required-pair fields are left
  // at their defaults.
  const AlignCoordsJob job{.n = 6,
                           .type = 2,
                           .templXyz = kTemplate,
                           .molXyz = molXyz.data(),
                           .radius = kRadius,
                           .weight = kWeight,
                           .molWork = molWork.data(),
                           .templWork = templWork.data(),
                           .status = status,
                           .wantValue2 = false};
  AlignCoordsResult out;
  EXPECT_EQ(alignCoordsC(job, out, 0), 0);
  // Element 12 is the x shift in the column-major result, set against element 3 of the row-major
  // reference.
  EXPECT_NEAR(out.transform[12], kRdkitTransform[3], 1e-5);
  EXPECT_EQ(out.numInside, 6);
}

// Type 3 normally searches over reference triples, but here the first one already brings all six
// pairs inside, so the trace must show a single attempt.
TEST(AlignCoords, FirstFitWithEveryPairInsideEndsAtOnePattern) {
  Capture cap;
  const Fit fit = run(6, 3, 0, kTemplate, kMol, kRadius, kWeight, nullptr, 1);
  EXPECT_EQ(countOf(captured, "       ... "), 1);
  // The prefix is exactly 21 characters long: seven spaces, three dots, three indices of width
  // three, then a space and the brace. It pins pairs 0, 1 and 2 as the first triple tried.
  EXPECT_EQ(captured.substr(0, 21), "       ...  0  1  2 {");
  EXPECT_NE(captured.find("{xxxxxx}"), std::string::npos);
  EXPECT_NE(captured.find("       ***  6-3 : found  1, best={"), std::string::npos) << captured;
  EXPECT_EQ(fit.inside, 6);
}

// Three pairs allow only one triple, so even the searching types have nothing further to try. The
// template is an exact rigid motion of the first three points, hence the residual must vanish
// whatever objective the type uses.
TEST(AlignCoords, ThreePairsAreFittedExactlyWithoutSearch) {
  const double rot[3] = {0.4, 2.0, -1.3}, shift[3] = {-3, 1, 2};
  const std::vector<double> templ = moved(kMol, 3, rot, shift);
  for (std::int32_t type : {1, 2, 3, 4, 5}) {
    // Declared inside the loop so that each type is counted separately; the count of 1 depends on
    // each Capture starting from empty text.
    Capture cap;
    const Fit fit = run(3, type, 0, templ.data(), kMol, kRadius, nullptr, nullptr, 1);
    EXPECT_EQ(countOf(captured, "       ... "), 1) << type;
    EXPECT_EQ(fit.inside, 3);
    EXPECT_LT(fit.value1, 1e-12);
    for (int i = 0; i < 3; ++i) {
      double q[3];
      apply(fit.T, kMol + 3 * i, q);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], templ[3 * static_cast<std::size_t>(i) + k], 1e-6) << type;
    }
  }
}

TEST(AlignCoords, SearchSetsAnOutlierAsideAndRequiredPairsAreReported) {
  const double rot[3] = {-0.8, 0.3, 2.5}, shift[3] = {1, 2, -1};
  std::vector<double> templ = moved(kMol, 6, rot, shift);
  templ[0] += 6;  // pair 0 far from where the motion puts it
  templ[1] -= 4;
  const double radius[6] = {1, 1, 1, 1, 1, 1};
  const Fit fit = run(6, 3, 0, templ.data(), kMol, radius, nullptr, nullptr);
  EXPECT_EQ(fit.result, 0);
  // The five untouched pairs can all be matched by the one motion that built the template, so a
  // search that finds it leaves only pair 0 outside.
  EXPECT_EQ(fit.inside, 5);
  // Pair 0 was displaced by (6, -4, 0), so t is about 36 + 16 = 52. Status 2 begins above 12 o,
  // which is 4.32 for r = 1.
  EXPECT_EQ(fit.status[0], 2);
  // The saturated outlier still pulls a little (slope o/t^2), so the others sit within 1e-3.
  for (int i = 1; i < 6; ++i) {
    double q[3];
    apply(fit.T, kMol + 3 * i, q);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], templ[3 * static_cast<std::size_t>(i) + k], 1e-3) << i;
  }
  // With t = 52 and o = 0.36 the term is 1 - 0.36/52 + 0.36^2/(3 * 52^2), about 0.993, and the
  // other five pairs add almost nothing.
  EXPECT_NEAR(fit.value1, 1.0, 0.05);  // the outlier's saturated term
  // The search keeps the lowest objective, so it is never worse than the single first fit.
  const Fit first = run(6, 2, 0, templ.data(), kMol, radius, nullptr, nullptr);
  // Types 2 and 3 both put the saturating sum in value1, so the two numbers can be compared
  // directly.
  EXPECT_LE(fit.value1, first.value1);

  // The outlier is required: the fit is delivered but reported as failing it.
  const std::int32_t required[6] = {1, 1, 1, 0, 0, 0};
  // The mask has one flag per pair, and numRequired equals the number of flags set, here 3.
  const Fit req = run(6, 5, 3, templ.data(), kMol, radius, nullptr, required);
  // A result of -1 does not mean that the outputs are empty: status and the inside count are still
  // filled in and checked below.
  EXPECT_EQ(req.result, -1);
  EXPECT_NE(req.status[0], 0);
  EXPECT_GE(req.inside, 3);

  // Type 4 with four required pairs tries only the first fit.
  const std::int32_t four[6] = {1, 1, 1, 1, 0, 0};
  // Created only now, after the earlier fits, so the count covers the type 4 run alone.
  Capture cap;
  const Fit t4 = run(6, 4, 4, templ.data(), kMol, radius, nullptr, four, 1);
  EXPECT_EQ(countOf(captured, "       ... "), 1);
  // Pair 0, the outlier, is among the four required pairs, so this single fit also reports
  // failure.
  EXPECT_EQ(t4.result, -1);
}

// With target and moving points identical the objective is zero at the start, and doSuperR must
// return before its first iteration while still leaving a complete frame behind.
TEST(AlignOptimiser, CoincidentSetsExitEarly) {
  const double pts[] = {0, 0, 0, 1.5, 0, 0, 0.3, 1.1, 0, 0.4, -0.2, 0.9};
  const double radius[4] = {1, 1, 1, 1};
  unsigned char status[4];
  AlignProblem p;
  p.numPairs = 4, p.targetXyz = pts, p.movingXyz = pts, p.pairStatus = status, p.objMode = 2, p.pairRadius = radius;
  AlignFrame fr;
  // Stale values planted on purpose: the early exit has to overwrite them with zeros, as checked
  // below, instead of returning the caller's old angle and step.
  fr.rot2[0] = 5, fr.delx = 3;
  Capture cap;
  doSuperR(&p, &fr, 1);
  EXPECT_NE(captured.find("exiting early 0.000000 0.000000\n"), std::string::npos) << captured;
  // The iteration header is absent, which shows that the loop was not entered.
  EXPECT_EQ(captured.find("Iteration:"), std::string::npos);
  EXPECT_EQ(fr.rot2[0], 0);
  EXPECT_EQ(fr.tran2[2], 0);
  EXPECT_EQ(fr.delx, 0);
  EXPECT_EQ(fr.fval, 0);
  // Four stars for the four pairs, all at distance zero.
  EXPECT_NE(captured.find("[****]"), std::string::npos);
}

TEST(AlignOptimiser, ReachesTheMinimumFromAMisplacedStart) {
  // Template = molecule turned by 40 degrees about z and shifted: the optimiser alone must undo it.
  const double rot[3] = {0, 0, 0.7}, shift[3] = {0.3, -0.2, 0.1};
  // The template is R p + shift, so the motion the optimiser has to find is the one used here, in
  // the same angle convention as Trans4.
  const std::vector<double> templ = moved(kMol, 6, rot, shift);
  const double radius[6] = {3, 3, 3, 3, 3, 3};
  unsigned char status[6];
  AlignProblem p;
  // Mode 1 does not saturate, so distant pairs keep their full pull on the pose.
  p.numPairs = 6, p.targetXyz = templ.data(), p.movingXyz = kMol, p.pairStatus = status, p.objMode = 1,
  p.pairRadius = radius;
  AlignFrame fr;
  Capture cap;
  doSuperR(&p, &fr, 1);
  EXPECT_LT(fr.fval, 1e-10);
  // Compared directly with the angle passed to Trans4: 0.7 radians is about 40 degrees.
  EXPECT_NEAR(fr.rot2[2], 0.7, 1e-6);
  EXPECT_NEAR(fr.tran2[0], 0.3, 1e-6);
  EXPECT_NE(captured.find("Iteration: Fxxx =        Score ( S2)      delx     gnorm [tests]   < L>  [matches...]\n"),
            std::string::npos)
      << captured;
  EXPECT_NE(captured.find("Score(RMS) "), std::string::npos);
  for (int k = 0; k < 3; ++k) {
    // The reported angles must lie within about half a turn either way; 3.2 is just above pi.
    EXPECT_GE(fr.rot2[k], -3.2);
    EXPECT_LE(fr.rot2[k], 3.2);
  }
}
