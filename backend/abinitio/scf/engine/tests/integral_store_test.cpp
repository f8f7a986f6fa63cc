// The stored supermatrix: against a plain scatter of every quartet's standard batch and against the
// reference evaluator; symmetry images and skeleton weights against the full store; the closed-
// shell and exchange conversions and the Fock builds against J and K summed from the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fock_reference.h"
#include "qv/eri/eri_dispatch.h"
#include "qv/eri/norm_tables.h"
#include "qv/eri/quartet_class.h"
#include "qv/eri/shell_tables.h"
#include "qv/scf/fock_tables.h"
#include "qv/scf/incore_iterations.h"
#include "qv/scf/integral_store.h"
#include "qv/scf/scf_symmetrise.h"
#include "qv/symmetry/orbital_symmetry.h"
#include "scf_test_support.h"

using qv::eri::atshells;
using qv::eri::cartesianShellCounts;
using qv::eri::DispatchShell;
using qv::eri::kNormProdSize;
using qv::eri::NormRange;
using qv::eri::pairPrimitives;
using qv::eri::qclass;
using qv::eri::QuartetGeometry;
using qv::eri::shellOffsets;
using qv::eri::symmap;
using qv::eri::trimap;
using qv::scf::ifockrhf;
using qv::scf::ifockuhf;
using qv::scf::imagesAreSigns;
using qv::scf::IntStoreCtl;
using qv::scf::intstoreWorkWords;
using qv::scf::kSignBlock;
using qv::scf::multbat;
using qv::scf::multbatw;
using qv::scf::onecbat;
using qv::scf::onecbatw;
using qv::scf::PackShells;
using qv::scf::puremat;
using qv::scf::rhfsuper;
using qv::scf::rhfsupersp;
using qv::scf::ScfSymmetry;
using qv::scf::smcolTable;
using qv::scf::StoreBasis;
using qv::scf::StoreSymmetry;
using qv::scf::StoreTarget;
using qv::scf::supermatrixLength;
using qv::scf::symmat;
using qv::scf::symsign;
using qv::scf::xksuper;

using namespace qv;
using namespace qv::scf_test;
using qv::chem::BasisSet;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::chem::kShellD;
using qv::symmetry::scfsubgroup;

namespace {

// The tables of one generation over a molecule and basis, with the molecule's point group when
// one is given.
struct StoreSetup {
  TestMolecule m;
  Basis b;
  // nops stays 1 and pureD 0 unless the constructor finds a group or a reduced D shell.
  std::int32_t n = 0, ns = 0, na = 0, nops = 1, maxType = 0, pureD = 0;
  // Number of packed function pairs, the order of the supermatrix; 28 pairs make a store of 28 *
  // 29 / 2 = 406 elements.
  std::int64_t K = 0;
  // The image tables have 48 slots per atom or shell, one per possible operation, however few the
  // group uses.
  std::vector<std::int32_t> first, count, rc, range, patom, poff, atomImage, shellImage, invOp, work;
  std::vector<std::int64_t> pack, smcol;
  std::vector<double> pexp, ppf, ops, dRot, genWork;
  std::vector<PrimCoefRecord> coef;

  // Builds the tables in the order they depend on each other: sizes from the basis, shell offsets,
  // pair numbering, primitive pairs, then the symmetry tables. These start as the identity and are
  // replaced only when sym is given.
  StoreSetup(const TestMolecule& mol, const char* basis, const ScfSymmetry* sym = nullptr)
      : m(mol), b(basisFor(mol, basis)) {
    integralTables();
    const BasisSet& bs = b.get();
    n = bs.nbf;
    ns = bs.nshell;
    na = static_cast<std::int32_t>(m.z.size());
    K = static_cast<std::int64_t>(n) * (n + 1) / 2;
    // One reduced D shell is enough to set the flag for the whole basis.
    for (int s = 1; s <= ns; ++s)
      if (bs.shells(s).type == kShellD && bs.shells(s).reduced != 0) pureD = 1;
    first.resize(ns);
    count.resize(ns);
    shellOffsets(ns, bs.shells.data(), maxType, first.data(), count.data());
    pack.resize(static_cast<std::size_t>(n) * n);
    rc.resize(2 * K);
    // Fills both directions of the pair numbering: pack takes (i, j) to its pair number, rc takes
    // a pair back to its two indices.
    trimap(n, K, pack.data(), rc.data());
    range.resize(2 * na);
    atshells(na, ns, bs.shells.data(), range.data());
    const std::int32_t np = bs.nprim;
    pexp.resize(np);
    ppf.resize(static_cast<std::size_t>(np) * np);
    patom.resize(np);
    poff.resize(ns);
    coef.resize(np);
    pairPrimitives(ns, bs.shells.data(), np, bs.exponents.data(), bs.coefficients.data(), na, m.xyz.data(),
                   np, {pexp.data(), patom.data(), ppf.data(), poff.data(), coef.data()});
    atomImage.assign(48 * static_cast<std::size_t>(na), 0);
    shellImage.assign(48 * static_cast<std::size_t>(ns), 0);
    invOp.assign(48, 1);
    ops.assign(9 * 48, 0.0);
    dRot.assign(36 * 48, 0.0);
    work.assign(na + 1, 0);
    // Identity maps with 1-based numbers: every operation leaves each atom, and below each shell,
    // where it is. They are what a setup without a group keeps.
    for (int a = 0; a < na; ++a)
      for (int g = 0; g < 48; ++g) atomImage[48 * a + g] = a + 1;
    for (int s = 0; s < ns; ++s)
      for (int g = 0; g < 48; ++g) shellImage[48 * s + g] = s + 1;
    if (sym != nullptr) {
      // As the SCF drivers take the group: through the subgroup the SCF works in.
      char group[4] = "C1 ";
      std::int32_t order = 1;
      // The subgroup's maps go into local arrays because symmap reads them while it fills the
      // members of the same kind.
      std::vector<std::int32_t> maps(48 * static_cast<std::size_t>(na));
      std::vector<double> operations(9 * 48);
      // nops is set here to the order of the subgroup, which is why the tests assert s.nops and
      // not only sym.nops.
      EXPECT_TRUE(scfsubgroup(sym->group, sym->norder, sym->nops, na, sym->neqa.data(), sym->ops.data(), group, order,
                              nops, maps.data(), operations.data()));
      EXPECT_EQ(symmap(pureD, na, nops, maps.data(), operations.data(), ns, bs.shells.data(),
                       {atomImage.data(), shellImage.data(), invOp.data(), ops.data(), dRot.data(), work.data()}),
                0);
    }
    // Only sized here. Within this struct just the generator is handed the table for writing, so
    // generate must run before at, eri or plainScatter, which all index through it.
    smcol.resize(K);
  }

  // The view holds bare pointers into this object's vectors, so the setup must outlive it and its
  // vectors must not be resized meanwhile.
  StoreBasis basis() const {
    const BasisSet& bs = b.get();
    return {na, n, ns, maxType, bs.shells.data(), m.xyz.data(), pexp.data(), coef.data(), first.data(),
            pack.data(), range.data(), bs.nprim, ppf.data(), poff.data()};
  }
  // Without images and skeleton the operation count is passed as 1, so a setup that has a group
  // can still generate the full store.
  StoreSymmetry symmetry(bool images, bool skeleton) const {
    return {images, skeleton, images || skeleton ? nops : 1, atomImage.data(), shellImage.data(), ops.data(),
            dRot.data()};
  }
  // Generates a store of doubles or of 4-byte floats from the same tables. images asks for
  // symmetry images to be scattered, skeleton for weighted representatives only; the tests set at
  // most one of them.
  template <class T>
  std::vector<T> generate(bool images, bool skeleton) {
    // Starts at -1 rather than 0: an element the generator never wrote then shows in a comparison
    // instead of passing as a vanishing integral.
    std::vector<T> store(static_cast<std::size_t>(supermatrixLength(K)), T(-1));
    // The work area depends on images and the group order, so it is sized anew for each
    // generation.
    genWork.assign(static_cast<std::size_t>(intstoreWorkWords(images, nops)), 0.0);
    const IntStoreCtl ctl{pureD, 1, 1, 0, 0};
    if constexpr (sizeof(T) == sizeof(double))
      intstore(ctl, basis(), symmetry(images, skeleton), smcol.data(), genWork.data(),
               static_cast<std::int64_t>(genWork.size()), store.data());
    else
      intstoresp(ctl, basis(), symmetry(images, skeleton), smcol.data(), genWork.data(),
                 static_cast<std::int64_t>(genWork.size()), store.data());
    return store;
  }
  // IJ and KL are 1-based pair numbers. Only one triangle of the supermatrix is stored, so the
  // larger number must be the row; the swap makes (ij|kl) and (kl|ij) read the same element.
  double at(const std::vector<double>& store, std::int64_t IJ, std::int64_t KL) const {
    if (IJ < KL) std::swap(IJ, KL);
    return store[IJ + smcol[KL - 1] - 1];
  }
  // Functions count from 1, and so does the pair number returned; users of packed arrays subtract
  // 1.
  std::int64_t pairOf(int i, int j) const { return pack[(i - 1) + static_cast<std::size_t>(j - 1) * n]; }
  double eri(const std::vector<double>& store, int i, int j, int k, int l) const {
    return at(store, pairOf(i, j), pairOf(k, l));
  }
  // Every canonical shell quartet through the dispatcher's standard kernels, scattered without
  // symmetry: what the store must hold.
  std::vector<double> plainScatter() const {
    std::vector<double> store(static_cast<std::size_t>(supermatrixLength(K)), 0.0);
    std::vector<double> normprod(kNormProdSize);
    std::vector<NormRange> nr(21);
    normtab(normprod.data(), nr.data());
    // The image sign tables are left out of this target, as no images are scattered here.
    StoreTarget<double> t;
    t.normprod = normprod.data();
    t.normrange = nr.data();
    t.pureD = pureD;
    t.n = n;
    t.packIndex = pack.data();
    t.smcol = smcol.data();
    t.N = K;
    t.store = store.data();
    const BasisSet& bs = b.get();
    // Room for the largest batch, (DD|DD) over Cartesian components: 6^4 = 1296.
    std::vector<double> batch(1296);
    auto centre = [&](int s) { return m.xyz.data() + 3 * (bs.shells(s).atom - 1); };
    // Exponents and coefficients share one offset per shell, poff, so both pointers must be moved
    // by the same amount.
    auto shell = [&](int s) {
      const ShellRecord& r = bs.shells(s);
      return DispatchShell{s, r.nprim, r.type, first[s - 1], pexp.data() + poff[s - 1], coef.data() + poff[s - 1],
                           centre(s)};
    };
    // The canonical quartets: j <= i, and (k, l) never after (i, j). Each set of equivalent
    // quartets is thus computed once.
    for (int i = 1; i <= ns; ++i)
      for (int j = 1; j <= i; ++j)
        for (int k = 1; k <= i; ++k)
          for (int l = 1; l <= (k == i ? j : k); ++l) {
            PackShells q;
            std::int32_t code = 0;
            // From here on the shells are taken from q.s, the order that belongs to the class;
            // geometry, kernel and scatter must all use it, not i, j, k, l.
            qclass(i, j, k, l, bs.shells.data(), q.s, q.cls, code);
            q.shells = bs.shells.data();
            q.first = first.data();
            QuartetGeometry geo;
            pairGeometry(centre(q.s[0]), centre(q.s[1]), centre(q.s[2]), centre(q.s[3]), geo);
            eridisp(q.cls, shell(q.s[0]), shell(q.s[1]), shell(q.s[2]), shell(q.s[3]), geo, 1.0, bs.nprim,
                    ppf.data(), poff.data(), 1, batch.data());
            // Places the batch by the class and shells in q, so q has to be complete before the
            // call.
            packbat(batch.data(), q, t);
          }
    return store;
  }
};

// Returns 0 for an empty vector.
double maxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

void expectStoresEqual(const std::vector<double>& got, const std::vector<double>& want, double rel) {
  ASSERT_EQ(got.size(), want.size());
  // One tolerance for the whole store, relative to its largest element: with a maximum of 5 and
  // rel 1e-12 every element may differ by 5e-12, tiny ones included.
  const double tol = rel * maxAbs(want);
  std::size_t bad = 0;
  // The comparison is negated so that a NaN counts as a difference. All differences are counted,
  // but only the first five are reported.
  for (std::size_t x = 0; x < got.size(); ++x)
    if (!(std::fabs(got[x] - want[x]) <= tol) && ++bad <= 5) ADD_FAILURE() << "element " << x << ": " << got[x] << " vs " << want[x];
  EXPECT_EQ(bad, 0u);
}

// A totally symmetric packed density: a random one averaged over the group.
std::vector<double> symmetricDensity(const StoreSetup& s, std::uint32_t seed) {
  // A fixed seed gives the same density in each run.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<double> P(s.K), D(s.K);
  for (double& x : P) x = u(rng);
  // Averages P in place; D is a second packed array that symmat needs.
  symmat(P.data(), D.data(), s.n, s.pack.data(), s.ns, s.nops, s.shellImage.data(), s.invOp.data(), s.ops.data(),
         s.dRot.data(), s.first.data(), s.count.data());
  return P;
}

// J(Pj) - kfac K(Pk) (packed) summed over every (ij|kl) of a Coulomb store.
std::vector<double> bruteForceG(const StoreSetup& s, const std::vector<double>& store, const std::vector<double>& Pj,
                                const std::vector<double>& Pk, double kfac) {
  std::vector<double> G(s.K, 0.0);
  // Looks a packed density up by 1-based functions in either order, so the sums below can run over
  // the full square of k and l.
  auto P = [&](const std::vector<double>& M, int k, int l) { return M[s.pairOf(k, l) - 1]; };
  for (int i = 1; i <= s.n; ++i)
    for (int j = 1; j <= i; ++j) {
      double g = 0.0;
      // The plain definition, with no use of permutational symmetry: (ij|kl) for the Coulomb part
      // and (ik|jl) for exchange. The cost grows as n^4, which suits only small molecules such as
      // water.
      for (int k = 1; k <= s.n; ++k)
        for (int l = 1; l <= s.n; ++l)
          g += s.eri(store, i, j, k, l) * P(Pj, k, l) - kfac * s.eri(store, i, k, j, l) * P(Pk, k, l);
      G[s.pairOf(i, j) - 1] = g;
    }
  return G;
}

TEST(IntegralStore, HoldsThePlainScatterOfEveryStandardBatch) {
  struct Case {
    const char* basis;
    bool symmetric;  // water in its C2v frame, images scattered explicitly
  };
  for (const Case& c : {Case{"6-31G*", false}, Case{"6-311G**", false}, Case{"6-31G*", true}, Case{"6-311G**", true}}) {
    SCOPED_TRACE(std::string(c.basis) + (c.symmetric ? " C2v images" : ""));
    ScfSymmetry sym;
    // symmetric fills sym along with the molecule, so it has to run before the setup takes &sym.
    const TestMolecule m = c.symmetric ? symmetric("water", sym) : molecule("water");
    StoreSetup s(m, c.basis, c.symmetric ? &sym : nullptr);
    if (c.symmetric) {
      ASSERT_EQ(s.nops, 4);
    }
    // The store comes first: generating it fills the column table through which plainScatter
    // places its integrals.
    const std::vector<double> store = s.generate<double>(c.symmetric, false);
    expectStoresEqual(store, s.plainScatter(), 1e-12);
  }
}

// The store's integrals of the Cartesian basis against the reference evaluator, and those of the
// pure basis against its transform by the reduced-to-Cartesian matrix.
TEST(IntegralStore, MatchesTheReferenceEvaluator) {
  for (const char* basis : {"6-31G*", "6-311G**"}) {
    SCOPED_TRACE(basis);
    StoreSetup s(molecule("water"), basis);
    const std::vector<double> store = s.generate<double>(false, false);
    // The reference tensor covers Cartesian functions, nc of them, while the store covers the n
    // functions of the basis; the transform below brings the tensor to the store's basis.
    const EriTensor t = referenceTensor(s.b.get(), s.m.xyz.data());
    const int nc = t.n, n = s.n;
    std::vector<std::int32_t> firstCart(s.ns);
    std::int32_t ncart = 0;
    cartesianShellCounts(s.ns, s.b.get().shells.data(), ncart, firstCart.data());
    // The tensor and the transform matrix must count Cartesian functions alike, or the columns of
    // T would not match the tensor's indices.
    ASSERT_EQ(ncart, nc);
    std::vector<double> T(static_cast<std::size_t>(n) * nc);
    puremat(s.ns, n, nc, s.b.get().shells.data(), s.first.data(), firstCart.data(), T.data());
    // (ij|kl) of the reduced basis = sum T(i,a) T(j,b) T(k,c) T(l,d) (ab|cd), one index at a time.
    std::vector<double> a(t.v), w(static_cast<std::size_t>(n) * nc * nc * nc);
    int dims[4] = {nc, nc, nc, nc};
    // Transforming one index per pass keeps the work near n * nc^4 for the first pass, where the
    // direct sum over four indices would need n^4 * nc^4.
    for (int axis = 0; axis < 4; ++axis) {
      std::vector<int> nd(dims, dims + 4);
      nd[axis] = n;
      std::vector<double> out(static_cast<std::size_t>(nd[0]) * nd[1] * nd[2] * nd[3], 0.0);
      for (int p = 0; p < dims[0]; ++p)
        for (int q = 0; q < dims[1]; ++q)
          for (int r = 0; r < dims[2]; ++r)
            for (int u = 0; u < dims[3]; ++u) {
              const double x = a[p + static_cast<std::size_t>(dims[0]) * (q + static_cast<std::size_t>(dims[1]) * (r + static_cast<std::size_t>(dims[2]) * u))];
              if (x == 0.0) continue;
              int idx[4] = {p, q, r, u};
              // The Cartesian index is saved because the loop below overwrites idx[axis] with the
              // reduced one.
              const int c = idx[axis];
              for (int f = 0; f < n; ++f) {
                const double tf = T[f + static_cast<std::size_t>(n) * c];
                if (tf == 0.0) continue;
                idx[axis] = f;
                out[idx[0] + static_cast<std::size_t>(nd[0]) * (idx[1] + static_cast<std::size_t>(nd[1]) * (idx[2] + static_cast<std::size_t>(nd[2]) * idx[3]))] += tf * x;
              }
            }
      // The partly transformed tensor becomes the input of the next pass, and its extent changes
      // with it; the strides of the next read come from dims.
      a.swap(out);
      dims[axis] = n;
    }
    double worst = 0.0;
    // i >= j and k >= l are enough by symmetry, but the two pairs are not ordered against each
    // other, so both triangles are looked up through the store.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j)
        for (int k = 1; k <= n; ++k)
          for (int l = 1; l <= k; ++l) {
            const double want = a[(i - 1) + static_cast<std::size_t>(n) * ((j - 1) + static_cast<std::size_t>(n) * ((k - 1) + static_cast<std::size_t>(n) * (l - 1)))];
            // The tolerance of the dispatcher against the reference: its primitive cut-offs leave
            // up to 1e-9.
            worst = std::max(worst, std::fabs(s.eri(store, i, j, k, l) - want) / (1e-12 * std::fabs(want) + 1e-9));
          }
    // worst is the error divided by its tolerance, so 1.0 is the limit.
    EXPECT_LE(worst, 1.0);
  }
}

// A skeleton store (each orbit's representative, weighted by the orbit size) gives, once its
// two-electron matrix is symmetrised, the matrix of the full store for a symmetric density; in
// C3v, whose operations mix the axes, as in C2v and D2h. (Cartesian d functions do not rotate
// orthogonally, so a density averaged like a Fock matrix is symmetric only without them: ammonia
// in 3-21G.) The images' integrals come from other local frames, 1e-13 apart.
TEST(IntegralStore, SkeletonStoreAfterSymmetrisationGivesTheFullMatrix) {
  struct Case {
    const char* molecule;
    const char* basis;
    int nops;
  };
  for (const Case& c : {Case{"water", "6-31G*", 4}, Case{"ethylene", "6-31G*", 8}, Case{"ammonia", "3-21G", 6}}) {
    SCOPED_TRACE(c.molecule);
    ScfSymmetry sym;
    const TestMolecule m = symmetric(c.molecule, sym);
    StoreSetup s(m, c.basis, &sym);
    ASSERT_EQ(s.nops, c.nops);
    // Both stores come from one setup and share its tables; only the flags differ.
    std::vector<double> full = s.generate<double>(false, false);
    std::vector<double> skeleton = s.generate<double>(false, true);
    // The skeleton leaves the non-representative quartets exactly 0.
    EXPECT_GT(std::count(skeleton.begin(), skeleton.end(), 0.0), std::count(full.begin(), full.end(), 0.0));
    // Both stores are converted in place from Coulomb to closed-shell form before ifockrhf
    // contracts them.
    rhfsuper(s.n, s.K, full.data(), s.rc.data(), s.pack.data(), s.smcol.data());
    rhfsuper(s.n, s.K, skeleton.data(), s.rc.data(), s.pack.data(), s.smcol.data());
    const std::vector<double> P = symmetricDensity(s, 7);
    std::vector<double> Gfull(s.K), Gskel(s.K), D(s.K);
    ifockrhf(Gfull.data(), P.data(), full.data(), s.n, s.K, s.pack.data(), D.data());
    ifockrhf(Gskel.data(), P.data(), skeleton.data(), s.n, s.K, s.pack.data(), D.data());
    // Only the skeleton's matrix is symmetrised. The full store with a symmetric density gives a
    // symmetric matrix already, so it serves as the reference unchanged.
    symmat(Gskel.data(), D.data(), s.n, s.pack.data(), s.ns, s.nops, s.shellImage.data(), s.invOp.data(),
           s.ops.data(), s.dRot.data(), s.first.data(), s.count.data());
    expectStoresEqual(Gskel, Gfull, 1e-10);
  }
}

// Images are component signs only where every operation maps each axis onto plus or minus itself.
TEST(IntegralStore, ImagesNeedOperationsThatKeepTheAxes) {
  for (const char* name : {"water", "ethylene", "ammonia"}) {
    ScfSymmetry sym;
    // Called for the operations it puts in sym; the molecule it returns is not needed.
    symmetric(name, sym);
    // The threefold rotation of ammonia has cos 120 = -1/2 in its matrix and mixes two axes,
    // whereas the operations of the other two only flip signs.
    EXPECT_EQ(imagesAreSigns(sym.nops, sym.ops.data()), std::string(name) != "ammonia") << name;
  }
}

// The closed-shell and exchange stores with ifockrhf and ifockuhf give J - K/2 and J - K of the
// Coulomb store's own integrals.
TEST(IntegralStore, FockBuildsGiveJAndKOfTheStore) {
  for (const char* basis : {"6-31G*", "6-311G**"}) {
    SCOPED_TRACE(basis);
    StoreSetup s(molecule("water"), basis);
    const std::vector<double> coulomb = s.generate<double>(false, false);
    // rhfsuper works in place, so it gets a copy, and the Coulomb integrals stay available for the
    // exchange conversion and the direct sums.
    std::vector<double> closed = coulomb, exchange(coulomb.size());
    xksuper(s.n, s.K, coulomb.data(), exchange.data(), s.pack.data(), s.rc.data(), s.smcol.data());
    rhfsuper(s.n, s.K, closed.data(), s.rc.data(), s.pack.data(), s.smcol.data());
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<double> Pa(s.K), Pb(s.K), Pt(s.K), W1(s.K), W2(s.K), G(s.K), Ga(s.K), Gb(s.K);
    for (std::int64_t k = 0; k < s.K; ++k) {
      // Independent spin densities, so that exchanging the roles of alpha and beta would change
      // the results.
      Pa[k] = u(rng);
      Pb[k] = u(rng);
      Pt[k] = Pa[k] + Pb[k];
    }
    ifockrhf(G.data(), Pt.data(), closed.data(), s.n, s.K, s.pack.data(), W1.data());
    // The total density enters both terms, with half the exchange: J[Pt] - K[Pt]/2.
    const std::vector<double> rhf = bruteForceG(s, coulomb, Pt, Pt, 0.5);
    // The closed-shell and exchange stores suffice for both spins, since J[Pt] - K[Pa] = (J -
    // K/2)[Pt] - K[Pa - Pb]/2, and with the opposite sign of the last term for beta.
    ifockuhf(s.n, s.K, Pa.data(), Pb.data(), closed.data(), exchange.data(), s.pack.data(), W1.data(), W2.data(),
             Ga.data(), Gb.data());
    const std::vector<double> a = bruteForceG(s, coulomb, Pt, Pa, 1.0), b = bruteForceG(s, coulomb, Pt, Pb, 1.0);
    for (std::int64_t k = 0; k < s.K; ++k) {
      // The bound is absolute for small elements and relative for large ones: 1e-12 near zero,
      // 1.1e-11 at 10.
      EXPECT_NEAR(G[k], rhf[k], 1e-12 * (1.0 + std::fabs(rhf[k]))) << k;
      EXPECT_NEAR(Ga[k], a[k], 1e-12 * (1.0 + std::fabs(a[k]))) << k;
      EXPECT_NEAR(Gb[k], b[k], 1e-12 * (1.0 + std::fabs(b[k]))) << k;
    }
  }
}

// The conversions on a small store with every index coincidence: one function, and four
// functions with random integrals of full permutational symmetry.
TEST(IntegralStore, ConversionsOnCoincidentIndices) {
  {
    std::int64_t pack[1] = {1}, smcol[1] = {0};
    std::int32_t rc[2] = {1, 1};
    double X[1] = {0.8}, XK[1] = {0.0};
    // Exchange is formed first because rhfsuper then overwrites X.
    xksuper(1, 1, X, XK, pack, rc, smcol);
    rhfsuper(1, 1, X, rc, pack, smcol);
    // With one function all three integrals are the same: 0.8 - 0.2 - 0.2 = 0.4, while the
    // exchange element stays 0.4 + 0.4 = 0.8.
    EXPECT_DOUBLE_EQ(X[0], 0.4);
    EXPECT_DOUBLE_EQ(XK[0], 0.8);
    float X4[1] = {0.8f};
    rhfsupersp(1, 1, X4, rc, pack, smcol);
    EXPECT_FLOAT_EQ(X4[0], 0.4f);
  }
  const int n = 4;
  // Four functions make 10 pairs and a store of 55 elements.
  const std::int64_t N = n * (n + 1) / 2;
  std::vector<std::int64_t> pack(n * n), smcol(N);
  std::vector<std::int32_t> rc(2 * N);
  trimap(n, N, pack.data(), rc.data());
  // No generator runs here, so the column table is filled directly.
  smcolTable(N, smcol.data());
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.1, 1.0);
  std::vector<double> G(static_cast<std::size_t>(supermatrixLength(N)));
  // Each distinct integral is stored once, so independent random elements already have the full
  // permutational symmetry. The range from 0.1 keeps every term of the conversions nonzero.
  for (double& x : G) x = u(rng);
  auto pr = [&](int i, int j) { return pack[(i - 1) + n * (j - 1)]; };
  auto el = [&](const std::vector<double>& v, std::int64_t a, std::int64_t b) {
    return v[std::max(a, b) + smcol[std::min(a, b) - 1] - 1];
  };
  auto eri = [&](int i, int j, int k, int l) { return el(G, pr(i, j), pr(k, l)); };
  // A is converted in place, while G stays as the source of the expected values.
  std::vector<double> A = G, XK(G.size());
  xksuper(n, N, G.data(), XK.data(), pack.data(), rc.data(), smcol.data());
  rhfsuper(n, N, A.data(), rc.data(), pack.data(), smcol.data());
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j)
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= k; ++l) {
          SCOPED_TRACE(testing::Message() << i << j << k << l);
          // For (21|21) the exchange terms are (22|11) and (21|12), and the latter is the integral
          // itself: the closed-shell element is 0.75 (21|21) - 0.25 (22|11).
          EXPECT_NEAR(el(A, pr(i, j), pr(k, l)), eri(i, j, k, l) - 0.25 * eri(i, k, j, l) - 0.25 * eri(i, l, j, k),
                      1e-15);
          EXPECT_NEAR(el(XK, pr(i, j), pr(k, l)), 0.5 * eri(i, k, j, l) + 0.5 * eri(i, l, j, k), 1e-15);
        }
}

// The atoms and atom pairs may come in any order: every quartet has one place and one driver.
// The 4-byte store is the double one rounded.
TEST(IntegralStore, DriverOrderAndPrecisionOfTheStore) {
  ScfSymmetry sym;
  const TestMolecule m = symmetric("ethylene", sym);
  StoreSetup s(m, "6-31G*", &sym);
  // One pass scatters images, the other builds a skeleton; the flags are always opposite.
  for (bool images : {false, true}) {
    SCOPED_TRACE(images);
    const std::vector<double> generated = s.generate<double>(images, !images);
    // Two sign tables share this buffer. Each takes kSignBlock * nops + 1 elements, so the second
    // starts at that offset.
    std::vector<double> normprod(kNormProdSize), signs(2 * static_cast<std::size_t>(kSignBlock) * s.nops + 2);
    std::vector<NormRange> nr(21);
    normtab(normprod.data(), nr.data());
    symsign(s.pureD, s.nops, s.ops.data(), s.dRot.data(), signs.data(), signs.data() + kSignBlock * s.nops + 1);
    // Starts at zero because the drivers are called directly here and a skeleton leaves the places
    // of non-representative quartets unwritten.
    std::vector<double> store(generated.size(), 0.0);
    StoreTarget<double> t;
    t.normprod = normprod.data();
    t.normrange = nr.data();
    t.imgsign1 = signs.data();
    t.imgsign2 = signs.data() + kSignBlock * s.nops + 1;
    t.pureD = s.pureD;
    t.n = s.n;
    t.packIndex = s.pack.data();
    t.smcol = s.smcol.data();
    t.N = s.K;
    t.store = store.data();
    const StoreBasis basis = s.basis();
    const StoreSymmetry symm = s.symmetry(images, !images);
    // Atoms run downwards here, and in the pair loop the second atom does, to show that the order
    // of the driver calls does not matter.
    for (int a = s.na; a >= 1; --a) (images ? onecbat : onecbatw)(a, basis, symm, t);
    for (int a = 1; a <= s.na; ++a)
      for (int b = s.na; b >= 1; --b) (images ? multbat : multbatw)(a, b, basis, symm, t);
    // Compared without a tolerance: with a single driver for each quartet no sum depends on the
    // order of the calls.
    EXPECT_EQ(store, generated);
  }
  const std::vector<double> wide = s.generate<double>(false, true);
  const std::vector<float> narrow = s.generate<float>(false, true);
  ASSERT_EQ(wide.size(), narrow.size());
  // Exact equality with the rounded double means that the integrals are computed in double
  // precision and rounded when stored.
  for (std::size_t x = 0; x < wide.size(); ++x) ASSERT_EQ(narrow[x], static_cast<float>(wide[x])) << x;
}

// The generator checks its work area before it writes anything.
TEST(IntegralStore, ShortWorkAreaStopsBeforeTheStoreIsTouched) {
  StoreSetup s(molecule("water"), "STO-3G");
  // The value 3.0 marks untouched elements, and the work area of 100 words is meant to be too
  // short.
  std::vector<double> store(static_cast<std::size_t>(supermatrixLength(s.K)), 3.0), work(100);
  const Printed p = printedBy([&] {
    // The length passed matches the real size of work; the generator has only this number to judge
    // the area by.
    intstore({0, 1, 1, 0, 0}, s.basis(), s.symmetry(false, false), s.smcol.data(), work.data(), 100, store.data());
  });
  // printedBy catches the stop and reports its status, so the test goes on and can inspect the
  // store afterwards.
  EXPECT_EQ(p.stopStatus, 9);
  EXPECT_TRUE(std::all_of(store.begin(), store.end(), [](double x) { return x == 3.0; }));
}

}  // namespace
