// The operations the SCF works with: a finite group, closed under products, whose atom images
// agree with its matrices. The search gives linear molecules stand-in lists made for the orbital
// labels, which are no groups; the SCF takes their largest subgroups with representation tables.
#include "qv/symmetry/orbital_symmetry.h"

#include "symmetry_internal.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace qv::symmetry {

using namespace detail;

namespace {

struct OpList {
  int natoms;
  std::vector<double> m;  // nine per operation
  std::vector<int> img;   // natoms per operation: image atom of each atom

  int size() const { return int(m.size() / 9); }
  const double* mat(int k) const { return &m[9 * std::size_t(k)]; }
  const int* image(int k) const { return &img[std::size_t(natoms) * k]; }
  void push(const double* s, const int* p) {
    m.insert(m.end(), s, s + 9);
    img.insert(img.end(), p, p + natoms);
  }
  // Appends the product of operation a of one list after operation b of another, atoms and
  // matrix alike.
  void pushProduct(const OpList& A, int a, const OpList& B, int b) {
    double s[9];
    rowProduct(A.mat(a), B.mat(b), s);
    std::vector<int> p(static_cast<std::size_t>(natoms));
    for (int i = 0; i < natoms; ++i) p[i] = A.image(a)[B.image(b)[i] - 1];
    push(s, p.data());
  }
};

bool sameMatrix(const double* a, const double* b) {
  for (int i = 0; i < 9; ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-6)) return false;
  return true;
}

// Every product is in the list with the composed atom images, and the first operation is the
// identity; inverses then exist in a finite list.
bool isGroup(const OpList& g) {
  const int n = g.size(), na = g.natoms;
  static const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (n < 1 || !sameMatrix(g.mat(0), unit)) return false;
  for (int i = 0; i < na; ++i)
    if (g.image(0)[i] != i + 1) return false;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < na; ++i)
      if (g.image(k)[i] < 1 || g.image(k)[i] > na) return false;
  std::vector<int> p(static_cast<std::size_t>(na));
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      double s[9];
      rowProduct(g.mat(a), g.mat(b), s);
      for (int i = 0; i < na; ++i) p[i] = g.image(a)[g.image(b)[i] - 1];
      bool found = false;
      for (int c = 0; c < n && !found; ++c)
        found = sameMatrix(s, g.mat(c)) && std::memcmp(p.data(), g.image(c), sizeof(int) * std::size_t(na)) == 0;
      if (!found) return false;
    }
  return true;
}

}  // namespace

bool scfsubgroup(const char* group, int norder, int nop, int natoms, const int* NEQA, const double* ops,
                 char* scfGroup, int& scfOrder, int& scfNop, int* scfNEQA, double* scfOps) {
  OpList in{natoms, {}, {}};
  std::vector<int> p(std::size_t(natoms > 0 ? natoms : 0));
  for (int k = 1; k <= nop && k <= kMaxOps; ++k) {
    for (int i = 1; i <= natoms; ++i) p[i - 1] = neqa(NEQA, i, k);
    in.push(opSlot(ops, k), p.data());
  }
  OpList out{natoms, {}, {}};
  char code[4] = "   ";
  std::memcpy(code, group, 3);
  int order = norder;
  if (sameCode(group, "CIV") && in.size() == 5) {
    // E, E, C4, sigma(yz), sigma(xz): C2v as E, C2 = C4 C4, sigma(yz), sigma(xz).
    out.push(in.mat(0), in.image(0));
    out.pushProduct(in, 2, in, 2);
    out.push(in.mat(3), in.image(3));
    out.push(in.mat(4), in.image(4));
    setCode(code, "CNV");
    order = 2;
  } else if (sameCode(group, "DIH") && in.size() == 4) {
    // E, sigma(yz), i, sigma(xy): D2h as E, C2(z), C2(y), C2(x), sigma(yz), sigma(xz), sigma(xy), i.
    out.push(in.mat(0), in.image(0));
    out.pushProduct(in, 2, in, 3);
    out.pushProduct(in, 1, in, 3);
    out.pushProduct(in, 2, in, 1);
    out.push(in.mat(1), in.image(1));
    out.pushProduct(out, 3, in, 3);
    out.push(in.mat(3), in.image(3));
    out.push(in.mat(2), in.image(2));
    setCode(code, "DNH");
    order = 2;
  } else {
    out = in;
  }
  const bool ok = isGroup(out);
  if (!ok) {
    static const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < natoms; ++i) p[i] = i + 1;
    out = OpList{natoms, {}, {}};
    out.push(unit, p.data());
    setCode(code, "C1 ");
    order = 1;
  }
  std::memcpy(scfGroup, code, 3);
  scfOrder = order;
  scfNop = out.size();
  for (int k = 1; k <= scfNop; ++k) {
    std::memcpy(opSlot(scfOps, k), out.mat(k - 1), 9 * sizeof(double));
    for (int i = 1; i <= natoms; ++i) neqa(scfNEQA, i, k) = out.image(k - 1)[i - 1];
  }
  return ok;
}

}  // namespace qv::symmetry
