// Function lists and Mulliken populations.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pop_print.h"
#include "qv/common/memest.h"
#include "qv/esp/chelp_fit.h"
#include "qv/io/prop_dict.h"
#include "qv/population/population.h"

using qv::chem::ShellRecord;
using qv::common::checkWorkMemory;
using qv::esp::chelpmom;
using qv::esp::chelpqext;
using qv::esp::PointMoments;
using qv::esp::pqmoments;
using qv::io::addProperty;

namespace qv::population {

// The Fortran BLAS routine takes all its arguments by address and its matrices column-major.
extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* A, const int* lda, const double* B, const int* ldb,
                       const double* beta, double* C, const int* ldc);

// R = A B for full n x n column-major matrices. R must not overlap A or B. Its old contents do not
// matter, since beta is zero. An order of 0 is skipped because dgemm demands leading dimensions of
// at least 1.
void squareProduct(std::int32_t n, double* R, const double* A, const double* B) {
  const int m = n;
  const double one = 1.0, zero = 0.0;
  if (m > 0) dgemm_("N", "N", &m, &m, &m, &one, A, &m, B, &m, &zero, R, &m);
}

// R = A B^T, under the same conditions as squareProduct.
void squareTransposeProduct(std::int32_t n, double* R, const double* A, const double* B) {
  const int m = n;
  const double one = 1.0, zero = 0.0;
  if (m > 0) dgemm_("N", "T", &m, &m, &m, &one, A, &m, B, &m, &zero, R, &m);
}

void checkWork(std::int64_t needed, std::int64_t available) {
  // Sizes are capped before narrowing because the check takes 32-bit integers: 3000000000 becomes
  // 2147483647 instead of wrapping to a negative number.
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(needed, INT32_MAX));
  const std::int32_t a = static_cast<std::int32_t>(std::min<std::int64_t>(available, INT32_MAX));
  checkWorkMemory(&n, &a);
}

namespace {

// Labels per shell in the overlap matrix's order. Cartesian f follows the kernel slots xxx yyy zzz
// xyy xxy xxz xzz yzz yyz xyz, whose labels (lexicographic k) are below.
constexpr std::int32_t kLabelsL[4] = {1, 101, 102, 103};
// The squares xx yy zz come first, then xy xz yz; in lexicographic order these are numbers 1, 4,
// 6, 2, 3, 5.
constexpr std::int32_t kLabelsD[6] = {201, 204, 206, 202, 203, 205};
// Pure labels are 100 l + 50 + m, the form the NAO blocks look for. The order here is that of the
// overlap matrix, so 255 comes first.
constexpr std::int32_t kLabelsPureD[5] = {255, 254, 251, 252, 253};
// Slot 3, for example, is zzz, the tenth in lexicographic order, hence 310.
constexpr std::int32_t kLabelsF[10] = {301, 307, 310, 304, 302, 303, 306, 309, 308, 305};
constexpr std::int32_t kLabelsPureF[7] = {351, 352, 353, 354, 355, 356, 357};

}  // namespace

// Writes one label and one atom number per basis function, shell after shell, and returns how many
// were written. The result is -1 for an unknown shell type or when the shells hold more than nbf
// functions; entries of earlier shells are then already filled in. A count below nbf is returned
// as it is, so the caller has to compare.
std::int32_t aolist(std::int32_t nshell, const ShellRecord* shells, std::int32_t nbf, std::int32_t* labels,
                    std::int32_t* atoms) {
  std::int32_t k = 0;
  for (std::int32_t s = 0; s < nshell; ++s) {
    const ShellRecord& r = shells[s];
    const std::int32_t* list = nullptr;
    std::int32_t n = 0;
    // Declared outside the branches because list may point into it until the copy below is done.
    std::int32_t g[15];
    // Type 1 is a combined s and p shell of four functions unless reduced is 1; then the list
    // starts one entry later and gives only 101, 102, 103.
    if (r.type == 0) list = kLabelsL, n = 1;
    else if (r.type == 1) list = r.reduced == 1 ? kLabelsL + 1 : kLabelsL, n = r.reduced == 1 ? 3 : 4;
    else if (r.type == 2) list = r.reduced == 1 ? kLabelsPureD : kLabelsD, n = r.reduced == 1 ? 5 : 6;
    else if (r.type == 3) list = r.reduced == 1 ? kLabelsPureF : kLabelsF, n = r.reduced == 1 ? 7 : 10;
    else if (r.type == 4) {
      // Type 4 gets the 15 labels 401 to 415 whatever reduced says.
      for (int i = 0; i < 15; ++i) g[i] = 401 + i;
      list = g, n = 15;
    } else {
      return -1;
    }
    // Tested before the copy, so a shell that does not fit writes nothing.
    if (k + n > nbf) return -1;
    for (std::int32_t i = 0; i < n; ++i, ++k) labels[k] = list[i], atoms[k] = r.atom;
  }
  return k;
}

void chgrange(std::int32_t natoms, const std::int32_t* coreCharges, const double* charges, double& qMinus,
              double& qPlus) {
  chelpqext(natoms, coreCharges, charges, qMinus, qPlus);
}

// The dipole is taken about the coordinate origin and is returned at any level; chelpmom is called
// only from level 1 up.
void chgmoments(std::int32_t natoms, const double* coords, const double* charges, std::int32_t level,
                double* dipole) {
  const double origin[3] = {0.0, 0.0, 0.0};
  const PointMoments m = pqmoments(natoms, coords, charges, origin);
  for (int c = 0; c < 3; ++c) dipole[c] = m.dipole[c];
  if (level >= 1) chelpmom(natoms, coords, charges, level);
}

// A qPlus of exactly -100.0 marks a missing value. It is then not printed, and it is stored only
// if storeMissingPlus asks for it; qMinus is stored in every case.
void chargeRange(std::int32_t natoms, const std::int32_t* coreCharges, const double* charges, const char* method,
                 const char* suffix, bool print, bool storeMissingPlus) {
  double qm = 0.0, qp = 0.0;
  chgrange(natoms, coreCharges, charges, qm, qp);
  if (print) {
    // method is pasted inside a quoted literal of the Fortran format, so it must not contain an
    // apostrophe.
    writeLine(fortio::format(std::string("('Q-minus(") + method + ") = ',f8.4)", {qm})[0]);
    if (qp != -100.0) writeLine(fortio::format(std::string("('Q-plus(") + method + ")  = ',f8.4)", {qp})[0]);
    writeFormat("(1x)");
  }
  addProperty((std::string("Q_MINUS_") + suffix).c_str(), 1, 1, 1, &qm, "X");
  if (qp != -100.0 || storeMissingPlus)
    addProperty((std::string("Q_PLUS_") + suffix).c_str(), 1, 1, 1, &qp, "X");
}

// The gross population of a function is the diagonal element of P S. These are summed per atom and
// subtracted from the core charge. For a closed shell Palpha has to be the total density, since
// popAlpha alone is subtracted, and Pbeta and popBeta are not used. functionAtoms counts atoms
// from 1.
void mullikenPopulations(std::int32_t openShell, std::int32_t natoms, std::int32_t nbf,
                         const std::int32_t* coreCharges, const std::int32_t* functionAtoms,
                         const double* Palpha, const double* Pbeta, const double* S, double* popAlpha,
                         double* popBeta, double* charges, const double* exposedAreas,
                         const MullikenOptions& options, const std::vector<std::string>& atomLabels,
                         const std::vector<std::string>& functionNames, const double* coords) {
  const std::int64_t n = nbf;
  double area = 0.0;
  for (std::int32_t a = 0; a < natoms; ++a) area += exposedAreas != nullptr ? exposedAreas[a] : 0.0;
  // Without exposed areas the sum is 0 and this stays false, which is also what keeps the table
  // below from reading a null exposedAreas.
  const bool areaColumn = std::fabs(area) >= 0.1;
  const bool print = options.mullikenPopulations > 1;
  if (print) writeFormat("(/,2X,'Mulliken Population Analysis')");
  // q(mu) = (P S)(mu, mu)
  auto diagonal = [&](const double* packed, double* q) {
    const std::vector<double> P = packedToSquare(nbf, packed);
    for (std::int64_t mu = 0; mu < n; ++mu) {
      double s = 0.0;
      // Only the diagonal is formed, so the work grows as n squared rather than as the n cubed of
      // a full product. S is a full square matrix, while P arrives packed and is unfolded first.
      for (std::int64_t nu = 0; nu < n; ++nu) s += P[mu + nu * n] * S[nu + mu * n];
      q[mu] = s;
    }
  };
  diagonal(Palpha, popAlpha);
  if (openShell != 0) diagonal(Pbeta, popBeta);
  // Atom numbers start at 1 and atomLabels at 0. The width of 8 matches the a8 fields of the
  // tables.
  auto label = [&](std::int32_t atom) { return fixedLabel(atomLabels[static_cast<std::size_t>(atom - 1)], 8); };
  if (openShell != 0) {
    if (print) {
      writeFormat("(/,18X,'Alpha spin',4X,'Beta Spin',5X,'Spin',8X,'Charge',/,4X,'AO',2X,' ATOM ',5X,'Occupancy',"
                  "4X,'Occupancy',4X,'Density',6X,'Density',/,4X,'--',2X,'------',5X,'---------',4X,'---------',"
                  "4X,'-------',6X,'-------',/)");
      for (std::int64_t mu = 0; mu < n; ++mu)
        writeFormat("(2x,i4,2x,a8,2x,F9.6,4X,F9.6,4X,F9.6,4X,F9.6)",
                    {static_cast<int>(mu + 1), label(functionAtoms[mu]), popAlpha[mu], popBeta[mu],
                     popAlpha[mu] - popBeta[mu], popAlpha[mu] + popBeta[mu]});
      writeFormat("(/,4X,'           Alpha spin    Beta spin      Spin    ',/,4X,' Atom       Occupancy    "
                  "Occupancy     Density  ','     Charge   ',/,4X,' ------    -----------  -----------  "
                  "-----------','  ------------')");
    }
    for (std::int32_t a = 1; a <= natoms; ++a) {
      double na = 0.0, nb = 0.0;
      // All functions are scanned for each atom, so those of one atom need not be adjacent. An
      // atom without functions keeps its core charge.
      for (std::int64_t mu = 0; mu < n; ++mu)
        if (functionAtoms[mu] == a) na += popAlpha[mu], nb += popBeta[mu];
      // With core charge 8, na = 4.4 and nb = 4.3 the charge is -0.7.
      charges[a - 1] = coreCharges[a - 1] - na - nb;
      if (print)
        writeFormat("(5x,a8,4X,F9.6,4(4X,F9.6))", {label(a), na, nb, na - nb, charges[a - 1]});
    }
  } else {
    if (print) {
      writeFormat("(/,4X,'AO',2X,'atom type',6X,'Occupancy',/,4X,'--',2X,'---- ----',6X,'---------',/)");
      for (std::int64_t mu = 0; mu < n; ++mu)
        writeFormat("(2x,i4,2x,a12,2x,F9.6)",
                    {static_cast<int>(mu + 1), fixedLabel(functionNames[static_cast<std::size_t>(mu)], 12), popAlpha[mu]});
      if (areaColumn)
        writeFormat("(/,2X,' Atom         Occupancy      Charge     Exp area',/,2X,' ------      -----------  "
                    "-----------  ----------',/)");
      else
        writeFormat("(/,2X,' Atom         Occupancy      Charge  ',/,2X,' ------      -----------  -----------',/)");
    }
    for (std::int32_t a = 1; a <= natoms; ++a) {
      double na = 0.0;
      for (std::int64_t mu = 0; mu < n; ++mu)
        if (functionAtoms[mu] == a) na += popAlpha[mu];
      // Here na already counts both spins: core charge 6 and na = 6.2 give -0.2.
      charges[a - 1] = coreCharges[a - 1] - na;
      if (print) {
        if (areaColumn)
          writeFormat("(3x,a8,4X,F9.6,4X,F9.6,4x,f6.2)", {label(a), na, charges[a - 1], exposedAreas[a - 1]});
        else
          writeFormat("(3x,a8,4X,F9.6,4X,F9.6)", {label(a), na, charges[a - 1]});
      }
    }
  }
  if (print) {
    double d[3];
    // Printing needs an option of at least 2, so the level passed is at least 1 and chelpmom is
    // always reached from here.
    chgmoments(natoms, coords, charges, options.mullikenPopulations - 1, d);
  }
  // A qsar of 1 only stores the range, and 2 or more prints it too. The final false leaves
  // Q_PLUS_MUL unset when there is no such value.
  if (options.qsar >= 1) chargeRange(natoms, coreCharges, charges, "Mulliken", "MUL", options.qsar > 1, false);
}

}  // namespace qv::population
