// Symmetry for the SCF and gradient drivers: the operations with distinct atom permutations,
// representation tables of the groups that support symmetry orbitals, and the symmetry-adapted
// combinations of basis functions built by projection.
#include "qv/symmetry/orbital_symmetry.h"

#include "character_tables.h"
#include "qv/fortio/fortio.h"
#include "symmetry_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace qv::symmetry {

using namespace detail;

// Turns a molecule's symmetry operations into basis function combinations that each belong to one
// representation. One step thins the operations to those that permute the atoms differently;
// another copies the representation table of a supported group, characters first and matrix
// columns behind. A builder then splits the basis into sets the operations mix, counts each
// representation in a set from its characters, projects that many orbitals and adds their partners
// before laying them out in blocks. Row k of the table is paired with operation k by position
// alone, so both must follow one order.
void orbsymcls(int flag, int nop, int natoms, const int* NEQA, const double* ops, int& nsel, int* selNEQA,
               double* selOps) {
  std::vector<int> listA;
  if (nop >= 1) listA.push_back(1);
  for (int k = 2; k <= nop; ++k) {
    bool repeats = false;
    // A reflection in the plane of a planar molecule moves no atom, so it repeats operation 1 and
    // is dropped. Comparing with dropped operations too changes nothing, since a repeat of a
    // repeat also repeats the first.
    for (int e = 1; e < k && !repeats; ++e) {
      bool same = true;
      for (int a = 1; a <= natoms && same; ++a) same = neqa(NEQA, a, e) == neqa(NEQA, a, k);
      repeats = same;
    }
    if (!repeats) listA.push_back(k);
  }
  std::vector<int> list = listA;
  // With flag set, only operations with a diagonal matrix remain beside operation 1: a twofold
  // turn about z stays, while a fourfold one has two off-diagonal elements of size 1 and goes.
  if (flag) {
    list.assign(1, 1);
    for (int k : listA) {
      if (k == 1) continue;
      const double* s = opSlot(ops, k);
      const double off = std::fabs(s[1]) + std::fabs(s[2]) + std::fabs(s[3]) + std::fabs(s[5]) + std::fabs(s[6]) +
                         std::fabs(s[7]);
      if (off < 1.0e-8) list.push_back(k);
    }
  }
  nsel = int(list.size());
  for (int m = 1; m <= nsel; ++m) {
    for (int a = 1; a <= natoms; ++a) selNEQA[(a - 1) * kMaxOps + (m - 1)] = neqa(NEQA, a, list[m - 1]);
    std::memcpy(selOps + 9 * (m - 1), opSlot(ops, list[m - 1]), 9 * sizeof(double));
  }
}

namespace {

// One row per operation. The first labels.size() columns are characters; each representation of
// dimension d > 1 adds d matrix columns after them, so CNV of order 3 has 3 + 2 = 5 columns.
struct IrrepTable {
  const char* code;
  int norder;  // 0: any
  std::vector<const char*> labels;
  std::vector<std::vector<double>> rows;
};

// Row order is part of the data: the last DNH row, +1 for the G labels and -1 for the U labels, is
// the inversion, which scfsubgroup also puts last.
const std::vector<IrrepTable>& irrepTables() {
  const double h = 0.5, s = 0.86602540378444;  // sqrt(3)/2 as stored
  static const std::vector<IrrepTable> tables = {
      {"CS ", 0, {"A'", "A\""}, {{1, 1}, {1, -1}}},
      {"CI ", 0, {"AG", "AU"}, {{1, 1}, {1, -1}}},
      {"CN ", 2, {"A", "B"}, {{1, 1}, {1, -1}}},
      {"CNV", 2, {"A1", "A2", "B1", "B2"}, {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}}},
      {"CNH", 2, {"AG", "BG", "AU", "BU"}, {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, -1, -1, 1}, {1, 1, -1, -1}}},
      {"DN ", 2, {"A", "B1", "B2", "B3"}, {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}}},
      {"DNH", 2, {"AG", "B1G", "B2G", "B3G", "AU", "B1U", "B2U", "B3U"},
       {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, -1, -1, 1, 1, -1, -1}, {1, -1, 1, -1, 1, -1, 1, -1},
        {1, -1, -1, 1, 1, -1, -1, 1}, {1, -1, -1, 1, -1, 1, 1, -1}, {1, -1, 1, -1, -1, 1, -1, 1},
        {1, 1, -1, -1, -1, -1, 1, 1}, {1, 1, 1, 1, -1, -1, -1, -1}}},
      {"CNV", 3, {"A1", "A2", "E"},
       {{1, 1, 2, 1, 0}, {1, 1, -1, -h, -s}, {1, 1, -1, -h, s}, {1, -1, 0, h, -s}, {1, -1, 0, h, s}, {1, -1, 0, -1, 0}}},
      {"DN ", 3, {"A1", "A2", "E"},
       {{1, 1, 2, 1, 0}, {1, 1, -1, -h, s}, {1, 1, -1, -h, -s}, {1, -1, 0, -1, 0}, {1, -1, 0, h, s}, {1, -1, 0, h, -s}}},
  };
  return tables;
}

}  // namespace

// status becomes 1 only for a stored table. Groups taken from characterTable fill the outputs but
// leave status 0, and for other groups nrep, ncol, labels and table are not touched.
void getirreps(const char* group, int norder, int& status, int& nrep, int& ncol, int& complexPairs, char* labels,
               double* table) {
  status = 0;
  complexPairs = 0;
  for (const IrrepTable& t : irrepTables()) {
    if (!sameCode(group, t.code) || (t.norder != 0 && t.norder != norder)) continue;
    nrep = int(t.labels.size());
    ncol = int(t.rows[0].size());
    for (int i = 0; i < nrep; ++i) {
      // Labels are three characters padded with blanks, without a terminator.
      std::memset(labels + 3 * i, ' ', 3);
      std::memcpy(labels + 3 * i, t.labels[i], std::strlen(t.labels[i]));
    }
    for (std::size_t k = 0; k < t.rows.size(); ++k)
      for (int c = 0; c < ncol; ++c) table[k + std::size_t(c) * kMaxOps] = t.rows[k][c];
    status = 1;
    return;
  }
  // These groups are filled from their character tables but are not used for symmetry orbitals.
  const bool filledOnly = (norder == 3 && (sameCode(group, "CNH") || sameCode(group, "DNH"))) ||
                          ((norder == 2 || norder == 3) && sameCode(group, "DND"));
  if (!filledOnly) return;
  const CharacterTable ct = characterTable(group, norder);
  nrep = ct.nrep;
  // Characters alone: no matrix columns follow them here, unlike in the stored tables with
  // degenerate representations.
  ncol = ct.nrep;
  for (int i = 0; i < nrep; ++i) std::memcpy(labels + 3 * i, ct.labels[i], 3);
  for (int k = 0; k < ct.nop; ++k)
    for (int c = 0; c < ncol; ++c) table[k + std::size_t(c) * kMaxOps] = ct.chi[k][c];
}

namespace {

// shell, comp and bf count from 1; bf is the position in the whole basis, hence the bf - 1 where
// coefficient vectors are indexed.
struct Member {
  int shell, comp, bf;
};

struct Column {
  int rep;      // representation (from 1)
  int partner;  // 0 the tagged first partner, 1.. the further partners
  std::vector<double> v;
};

// Builds the symmetry orbitals shell type by shell type, the highest first; each type in passes
// over the shells of one size, each pass set by set of functions the operations mix.
class OrbitalBuilder {
 public:
  OrbitalBuilder(const SymOrbitalBasis& basis, const SymOrbitalOps& ops, const IrrepTables& irreps)
      : b_(basis), ops_(ops), ir_(irreps), dim_(irreps.nrep + 1), projection_(irreps.nrep + 1) {
    // Matrix columns start after the characters. For dimensions 1, 1, 2 the projection columns are
    // 1, 2 and 4, and the second partner uses column 5. A one-dimensional representation projects
    // with its own character.
    int next = ir_.nrep + 1;
    for (int m = 1; m <= ir_.nrep; ++m) {
      dim_[m] = int(std::lround(tab(1, m)));
      projection_[m] = dim_[m] == 1 ? m : next;
      if (dim_[m] > 1) next += dim_[m];
    }
  }

  bool build() {
    for (type_ = b_.highestType; type_ >= 0; --type_) {
      ncomp_ = type_ == 0 ? 1 : (type_ == 1 ? 3 : (b_.pureD ? 5 : 6));
      std::vector<Pass> passes;
      // A shell is picked by its number of functions: one of 4 holds an s function at offset 0 and
      // three p functions at offset 1, so it is visited once for each type.
      if (type_ == 2) passes = {{b_.pureD ? 5 : 6, 0}};
      else if (type_ == 1) passes = {{3, 0}, {4, 1}};
      else passes = {{1, 0}, {4, 0}};
      for (std::size_t pi = 0; pi < passes.size(); ++pi) {
        pass_ = passes[pi];
        passNumber_ = int(pi) + 1;
        if (!buildPass()) return false;
      }
    }
    return true;
  }

  // Blocks in table order; inside a block of dimension d all first partners, then all second ...
  void layoutBlocks(SymmetryBlocks& out) const {
    const int nbf = b_.nbf;
    out.nblocks = 0;
    int col = 0;
    for (int m = 1; m <= ir_.nrep; ++m) {
      int count = 0;
      for (const Column& c : columns_) count += (c.rep == m && c.partner == 0);
      if (count == 0) continue;
      for (int p = 0; p < dim_[m]; ++p)
        for (const Column& c : columns_)
          if (c.rep == m && c.partner == p && col < nbf) {
            for (int i = 0; i < nbf; ++i) out.U[i + std::size_t(col) * nbf] = c.v[i];
            ++col;
          }
      // With Cartesian d functions each partner gets a block of its own. Three E orbitals, six
      // columns in all, become two blocks of 3 with dimension 1; otherwise they form one block of
      // 3 with dimension 2.
      const bool split = dim_[m] > 1 && b_.highestType == 2 && !b_.pureD;
      for (int blk = 0; blk < (split ? dim_[m] : 1); ++blk) {
        out.orbsPerBlock[out.nblocks] = count;
        out.dimPerBlock[out.nblocks] = split ? 1 : dim_[m];
        std::memcpy(out.blockLabels + 3 * out.nblocks, ir_.labels + 3 * (m - 1), 3);
        ++out.nblocks;
      }
    }
  }

 private:
  struct Pass {
    int size, offset;
  };

  double tab(int k, int col) const { return ir_.table[(k - 1) + std::size_t(col - 1) * kMaxOps]; }
  int image(int s, int k) const { return ops_.shellMap[(s - 1) * kMaxOps + (k - 1)]; }
  // T_k(b, c) of one function of the current type under operation k (b, c from 1).
  double T(int k, int bb, int c) const {
    if (type_ == 0) return 1.0;
    // The two tables are laid out differently: here c selects the group of three and bb the place
    // in it, while in dMatrices bb selects the row, six wide even when only five functions are
    // used.
    if (type_ == 1) return ops_.opMatrices[9 * (k - 1) + 3 * (c - 1) + (bb - 1)];
    return ops_.dMatrices[36 * (k - 1) + 6 * (bb - 1) + (c - 1)];
  }
  int bfOf(int s, int c) const { return b_.shellFirst[s - 1] + pass_.offset + c - 1; }
  // Shortens the path while climbing to the root, which is the smallest index of its set because
  // collectSets links the larger root to the smaller.
  int find(int x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }

  bool fail(int set, int rep, int made, double norm) const {
    char line[160];
    std::snprintf(line, sizeof line,
                  "  ***ERROR*** No orthogonal set for ITYPE=%3d     IPASS=%3d     IGROUP=%3d     IRRED=%3d     "
                  "NREPIR=%3d     SNORM=",
                  type_, passNumber_, set, rep, made);
    writeUnit6("");
    writeUnit6(std::string(line) + fortio::fmtE(norm, 9, 3));
    return false;
  }

  // The pass's functions and the sets the operations mix them into (union by smallest index).
  void collectSets() {
    fns_.clear();
    indexOfShell_.assign(b_.nshell + 1, -1);
    for (int s = 1; s <= b_.nshell; ++s) {
      if (b_.shellSize[s - 1] != pass_.size) continue;
      indexOfShell_[s] = int(fns_.size());
      for (int c = 1; c <= ncomp_; ++c) fns_.push_back({s, c, b_.shellFirst[s - 1] + pass_.offset + c - 1});
    }
    parent_.resize(fns_.size());
    std::iota(parent_.begin(), parent_.end(), 0);
    // Functions f and g join when some operation gives f a component on g. Two hydrogen s
    // functions swapped by a reflection form one set; an s function on an atom that no operation
    // moves stays alone.
    for (std::size_t f = 0; f < fns_.size(); ++f)
      for (int k = 1; k <= ops_.nops; ++k) {
        const int t = image(fns_[f].shell, k);
        if (t < 1 || t > b_.nshell || indexOfShell_[t] < 0) continue;
        for (int c = 1; c <= ncomp_; ++c) {
          if (std::fabs(T(k, fns_[f].comp, c)) < 1.0e-7) continue;
          const int g = indexOfShell_[t] + c - 1;
          const int a = find(int(f)), bb = find(g);
          if (a != bb) parent_[std::max(a, bb)] = std::min(a, bb);
        }
      }
  }

  bool buildPass() {
    collectSets();
    if (fns_.empty()) return true;
    int setNumber = 0;
    for (std::size_t root = 0; root < fns_.size(); ++root) {
      if (find(int(root)) != int(root)) continue;
      ++setNumber;
      std::vector<int> members;
      for (std::size_t f = 0; f < fns_.size(); ++f)
        if (find(int(f)) == int(root)) members.push_back(int(f));
      if (!buildSet(setNumber, members)) return false;
    }
    return true;
  }

  // Each representation's multiplicity in the set from the set's characters, then its orbitals.
  bool buildSet(int setNumber, const std::vector<int>& members) {
    const int nops = ops_.nops;
    std::vector<double> chiSet(nops + 1, 0.0);
    // The character is a trace, so only shells mapped onto themselves contribute.
    for (int k = 1; k <= nops; ++k)
      for (int f : members)
        if (image(fns_[f].shell, k) == fns_[f].shell) chiSet[k] += T(k, fns_[f].comp, fns_[f].comp);
    std::vector<int> setColumns;  // columns made in this set (first partners)
    for (int m = 1; m <= ir_.nrep; ++m) {
      double sum = 0.0;
      for (int k = 1; k <= nops; ++k) sum += tab(k, m) * chiSet[k];
      // Adding 0.5 rounds the sum before the integer division, so 3.9999999 over four operations
      // gives 1, not 0. Two s functions swapped by two of the four CNV operations have characters
      // 2, 0, 2, 0, which sum to 4 for A1: one orbital.
      int mult = int(sum + 0.5) / nops;
      // A real pair made of two complex conjugate representations has a character whose squares
      // sum to twice the number of operations, which doubles the count.
      if (ir_.complexPairs && dim_[m] == 2) mult /= 2;
      // Kept across all orbitals of m, so no generator is tried twice.
      std::size_t nextGen = 0;
      int made = 0;
      for (int o = 0; o < mult; ++o) {
        std::vector<double> v;
        double norm = 0.0;
        if (!nextOrbital(m, members, setColumns, made, nextGen, v, norm)) return fail(setNumber, m, made, norm);
        const double len = std::sqrt([&] {
          double s2 = 0.0;
          for (double x : v) s2 += x * x;
          return s2;
        }());
        for (double& x : v) x = std::fabs(x / len) < 1.0e-8 ? 0.0 : x / len;
        // The index is taken before the push. It has to be recorded because partners are stored in
        // between, so first partners need not be adjacent.
        setColumns.push_back(int(columns_.size()));
        columns_.push_back({m, 0, v});
        ++made;
        if (!addPartners(m, v, setNumber, made)) return false;
      }
    }
    return true;
  }

  // The next first-partner orbital of representation m: the projection of the next generator,
  // orthogonalised against this set's earlier orbitals of m. A generator whose projection
  // vanishes, or repeats an orbital already made, gives way to the next member of the set.
  bool nextOrbital(int m, const std::vector<int>& members, const std::vector<int>& setColumns, int made,
                   std::size_t& nextGen, std::vector<double>& v, double& norm) const {
    const int nbf = b_.nbf;
    while (nextGen < members.size()) {
      const Member& g = fns_[members[nextGen++]];
      v.assign(nbf, 0.0);
      for (int k = 1; k <= ops_.nops; ++k) {
        // For a degenerate representation this is the first matrix column, not the character, so
        // the result belongs to the first partner.
        const double tk = tab(k, projection_[m]);
        if (tk == 0.0) continue;
        const int t = image(g.shell, k);
        if (t < 1 || t > b_.nshell) continue;
        for (int c = 1; c <= ncomp_; ++c) v[bfOf(t, c) - 1] += tk * T(k, g.comp, c);
      }
      norm = 0.0;
      for (int f : members) norm += v[fns_[f].bf - 1] * v[fns_[f].bf - 1];
      if (!(norm > 1.0e-7)) continue;
      if (made > 0) {  // classical Gram-Schmidt against this set's earlier orbitals of m
        // All overlaps are taken with the unmodified v before anything is subtracted. No division
        // by a length is needed, because stored columns have unit length.
        std::vector<double> overlaps;
        for (int col : setColumns) {
          if (columns_[col].rep != m) continue;
          double d = 0.0;
          for (int i = 0; i < nbf; ++i) d += columns_[col].v[i] * v[i];
          overlaps.push_back(d);
        }
        std::size_t q = 0;
        for (int col : setColumns) {
          if (columns_[col].rep != m) continue;
          for (int i = 0; i < nbf; ++i) v[i] -= overlaps[q] * columns_[col].v[i];
          ++q;
        }
        norm = 0.0;
        for (double x : v) norm += x * x;
        if (norm < 1.0e-7) continue;
      }
      return true;
    }
    return false;
  }

  // Image of a combination of the pass's functions under operation k.
  void applyOp(int k, const std::vector<double>& v, std::vector<double>& out) const {
    // Adds to out, so the caller clears it first.
    for (std::size_t f = 0; f < fns_.size(); ++f) {
      const double x = v[fns_[f].bf - 1];
      if (std::fabs(x) < 1.0e-8) continue;
      const int t = image(fns_[f].shell, k);
      if (t < 1 || t > b_.nshell) continue;
      for (int c = 1; c <= ncomp_; ++c) out[bfOf(t, c) - 1] += x * T(k, fns_[f].comp, c);
    }
  }

  // The further partners of a degenerate representation, from the rows of its matrices.
  bool addPartners(int m, const std::vector<double>& v, int setNumber, int made) {
    const int nbf = b_.nbf;
    for (int j = 1; j < dim_[m]; ++j) {
      std::vector<double> w(nbf, 0.0), img(nbf);
      // Weights each image of the finished first partner with column projection_[m] + j. For E in
      // CNV of order 3 that is column 5, which is 0 for operations 1 and 6, so these are skipped.
      for (int k = 1; k <= ops_.nops; ++k) {
        const double uk = tab(k, projection_[m] + j);
        if (uk == 0.0) continue;
        std::fill(img.begin(), img.end(), 0.0);
        applyOp(k, v, img);
        for (int i = 0; i < nbf; ++i) w[i] += uk * img[i];
      }
      double s2 = 0.0;
      for (double x : w) s2 += x * x;
      if (s2 < 1.0e-7) return fail(setNumber, m, made, s2);
      const double l2 = std::sqrt(s2);
      for (double& x : w) x = std::fabs(x / l2) < 1.0e-8 ? 0.0 : x / l2;
      columns_.push_back({m, j, w});
    }
    return true;
  }

  // Held by reference: the basis, operations and table must outlive the builder.
  const SymOrbitalBasis& b_;
  const SymOrbitalOps& ops_;
  const IrrepTables& ir_;
  std::vector<int> dim_, projection_;
  std::vector<Column> columns_;
  int type_ = 0, ncomp_ = 1, passNumber_ = 1;
  Pass pass_{1, 0};
  std::vector<Member> fns_;
  std::vector<int> indexOfShell_, parent_;
};

}  // namespace

bool prtsymlab(const SymOrbitalBasis& basis, const SymOrbitalOps& ops, const IrrepTables& irreps,
               SymmetryBlocks& out) {
  const std::size_t nn = std::size_t(basis.nbf) * basis.nbf;
  // Zeroed before the build, so a failure leaves a zero matrix; the block data are then not
  // written.
  for (std::size_t i = 0; i < nn; ++i) out.U[i] = 0.0;
  OrbitalBuilder builder(basis, ops, irreps);
  if (!builder.build()) return false;
  builder.layoutBlocks(out);
  for (std::size_t i = 0; i < nn; ++i)
    if (std::fabs(out.U[i]) < 1.0e-8) out.U[i] = 0.0;
  return true;
}

// Copies 3 n characters, none for n <= 0, and adds no terminator.
void cplabs(int n, const char* packed, char* labels) { std::memcpy(labels, packed, 3 * std::size_t(n > 0 ? n : 0)); }

void symmatprt(const double* matrix, int n, int full, int noCut) {
  auto value = [&](int i, int j) {
    // The packed form holds the lower triangle row by row: (3, 2) is at 3 + 1 = 4. It is valid
    // only for j <= i, which the loop bounds below ensure.
    const double v = full ? matrix[(i - 1) + std::size_t(j - 1) * n]
                          : matrix[std::size_t(i) * (i - 1) / 2 + j - 1];
    return (!noCut && std::fabs(v) <= 1.0e-6) ? 0.0 : v;
  };
  char buf[32];
  for (int first = 1; first <= n; first += 5) {
    const int last = std::min(n, first + 4);
    std::string head;
    for (int j = first; j <= last; ++j) {
      std::snprintf(buf, sizeof buf, "            %3d", j);
      head += buf;
    }
    printLine(head + " ");
    printLine(" ");
    // In the packed form, rows above the first column of a group have no elements in that group.
    for (int i = full ? 1 : first; i <= n; ++i) {
      std::snprintf(buf, sizeof buf, " %3d  ", i);
      std::string row = buf;
      const int upto = full ? last : std::min(last, i);
      for (int j = first; j <= upto; ++j) {
        std::snprintf(buf, sizeof buf, "%14.6E", value(i, j));
        row += buf;
      }
      printLine(row + " ");
    }
    printLine(" ");
  }
}

}  // namespace qv::symmetry
