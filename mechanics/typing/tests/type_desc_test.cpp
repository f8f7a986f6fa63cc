// Type-description strings: ring closures, implicit hydrogens, carbonyl oxygens, branch order.
#include "../src/type_desc.h"
#include "qv/typing/type_labels.h"
#include "suite_fixture.h"

#include "../../mm/tests/mm_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::typing::AtomSignature;
using qv::typing::ClosureTable;
using qv::typing::cmpBranchText;
using qv::typing::dropRingClosure;
using qv::typing::getTypeDesc;
using qv::typing::grabRingClosure;
using qv::typing::kKeySmirc;
using qv::typing::setMapSignatures;
using qv::typing::TypeRule;

namespace {

// The string is built from elements and bonds alone: every atom is placed at the origin, so no
// geometry can influence it. Bonds are {atom, atom, order} with atoms counted from 1.
std::string describe(const std::vector<std::int32_t>& z, const std::vector<std::array<std::int32_t, 3>>& bonds) {
  const std::vector<double> xyz(3 * z.size(), 0.0);
  suite::Typed t = suite::type(z, xyz, bonds);
  std::vector<AtomSignature> sig(z.size());
  const std::vector<std::int32_t> zz = z;
  // The signatures use the bond table that typing has already worked on, not a fresh one made from
  // the input. That is why the benzene string below has no "=" although its bonds go in as
  // alternating 2 and 1.
  setMapSignatures(static_cast<std::int32_t>(z.size()), zz.data(), t.table.get(), sig.data(), 0, nullptr);
  // Rules carrying the typer's names and types.
  std::vector<TypeRule> rules(z.size());
  // A name is a field of eight bytes, so it is copied by length and not as a terminated string.
  // The rules vector already has its final size, which keeps the stored pointers valid until the
  // string is written.
  for (std::size_t i = 0; i < z.size(); ++i) {
    rules[i].type = t.types[i];
    std::memcpy(rules[i].name, &t.names[8 * i], 8);
    sig[i].rule = &rules[i];
  }
  // The work arrays start zeroed and have two elements more than there are atoms. They are new for
  // each call, so no mark carries over from one string to the next.
  std::vector<std::int32_t> visited(z.size() + 2), marks(z.size() + 2);
  return getTypeDesc(sig.data(), suite::types().props, 0, 0, 1, visited, marks);
}

TEST(TypeDescriptions, RingsHydrogensAndCarbonyls) {
  ASSERT_TRUE(suite::loadTypeSections());
  // Twelve atoms give six letters, because hydrogens are left out. "%1" opens at the first carbon
  // and closes at the sixth, which stands for the bond 6-1.
  EXPECT_EQ(describe({6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1},
                     {{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}, {1, 7, 1}, {2, 8, 1}, {3, 9, 1},
                      {4, 10, 1}, {5, 11, 1}, {6, 12, 1}}),
            "c%1ccccc%1");
  // Acetone from the carbonyl carbon: the oxygen is "=O" (not "==O"); shorter branches first.
  EXPECT_EQ(describe({6, 8, 6, 6}, {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}}), "C(C)(C)=O");
}

// A closure belongs to an unordered pair of atoms: 3-7 is taken one way round and released as 7-3.
// Releasing it twice gives 0, while a pair that never held a number gives 99.
TEST(TypeDescriptions, ClosureNumbersAndBranchOrder) {
  ClosureTable c;
  EXPECT_EQ(grabRingClosure(3, 7, c), 1);
  EXPECT_EQ(grabRingClosure(4, 9, c), 2);
  EXPECT_EQ(dropRingClosure(7, 3, c), 1);
  EXPECT_EQ(dropRingClosure(7, 3, c), 0);  // already free
  EXPECT_EQ(dropRingClosure(1, 2, c), 99);
  EXPECT_EQ(grabRingClosure(5, 6, c), 1);  // the lowest free number again
  // Pairs 4-9 and 5-6 still hold numbers 2 and 1 here. The thirty further requests only use up the
  // table, so their results are ignored; the next request must then get 99.
  for (int k = 0; k < 30; ++k) grabRingClosure(10 + k, 50 + k, c);
  EXPECT_EQ(grabRingClosure(90, 91, c), 99);
  // Only the sign of the comparison matters. "=O" and "CC" are equally long, so length alone
  // cannot order them, whereas "C" goes before "CC" for being shorter.
  EXPECT_LT(cmpBranchText("%1", "CC"), 0);
  EXPECT_LT(cmpBranchText("e2{cc}", "C"), 0);
  EXPECT_GT(cmpBranchText("e5{ccccc}", "e2{cc}"), 0);
  EXPECT_LT(cmpBranchText("C", "CC"), 0);
  EXPECT_LT(cmpBranchText("=O", "CC"), 0);
}

// Water and methane share one atom list with no bond between them, so the typer has to find two
// fragments and print a string for each.
TEST(TypeDescriptions, TyperPrintsEachFragment) {
  ASSERT_TRUE(suite::loadTypeSections());
  const std::vector<std::int32_t> z{8, 1, 1, 6, 1, 1, 1, 1};
  const std::vector<double> xyz(24, 0.0);
  std::unique_ptr<BondTable> table = suite::bondTable(8, {{1, 2, 1}, {1, 3, 1}, {4, 5, 1}, {4, 6, 1}, {4, 7, 1}, {4, 8, 1}});
  MmCalcData calc;
  std::vector<std::int32_t> types(8);
  std::vector<double> formal(8);
  std::vector<char> names(64);
  const std::int32_t n = 8;
  const std::uint32_t keys = kKeySmirc | 3u;
  const double oop = 0;
  mmtest::CaptureOutput out;
  EXPECT_EQ(suite::assignTypes(&n, z.data(), table.get(), &keys, xyz.data(), &oop, types.data(), names.data(),
                               formal.data(), &calc),
            0);
  // The newline is part of the searched text: it proves that the string is just "O", with neither
  // hydrogen written out.
  EXPECT_NE(out.text().find(" SMILE(qv) code      : O\n"), std::string::npos);
  EXPECT_NE(out.text().find(" SMILE(qv) code      : C\n"), std::string::npos);
}

}  // namespace

namespace {

struct FragmentMolecule {
  const char* name;
  std::vector<std::int32_t> z;
  std::vector<std::array<std::int32_t, 3>> bonds;
  std::vector<double> xyz;
};

const FragmentMolecule kFragmentMolecules[] = {
#include "fragment_molecules.inc"
};

// The heavy-atom graph a string names: element symbols (aromatic ones in lower case), "=" and "#"
// before an atom, branches in parentheses and ring closures "%n"; bonds as sorted element pairs.
struct Skeleton {
  // Multisets make equality independent of the order in which atoms and bonds are written, while
  // repeats still count. Equal skeletons have the same elements and element pairs; how the pairs
  // connect is left to the exact strings in the test.
  std::multiset<std::string> atoms;
  std::multiset<std::pair<std::string, std::string>> bonds;
  bool operator==(const Skeleton&) const = default;
};

// Parentheses must be balanced and a closure must follow an atom, since both refer back to the
// atom read last.
Skeleton parseDescription(const std::string& s) {
  Skeleton out;
  std::vector<std::string> element;
  std::vector<int> branch;
  std::map<int, int> open;
  int previous = -1;
  auto bond = [&](int a, int b) {
    std::string x = element[static_cast<std::size_t>(a)], y = element[static_cast<std::size_t>(b)];
    if (y < x) std::swap(x, y);
    out.bonds.insert({x, y});
  };
  for (std::size_t p = 0; p < s.size();) {
    const char c = s[p];
    if (c == '(') {
      branch.push_back(previous);
      ++p;
    } else if (c == ')') {
      // The chain resumes at the atom before the branch. In "C(C)(C)=O" both closing parentheses
      // return to the first carbon, so the oxygen is bonded to that one.
      previous = branch.back();
      branch.pop_back();
      ++p;
    } else if (c == '=' || c == '#') {
      // Bond orders are dropped because a skeleton does not hold them.
      ++p;
    } else if (c == '%') {
      std::size_t q = p + 1;
      int n = 0;
      while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q]))) n = 10 * n + (s[q++] - '0');
      // The first sight of a number remembers its atom; the second makes the bond and frees the
      // number for reuse. The current atom stays put: in "c%1ccccc%1C(O)=O" the sixth ring atom
      // bonds back to the first and then to the carboxyl carbon.
      if (auto it = open.find(n); it != open.end()) {
        bond(previous, it->second);
        open.erase(it);
      } else {
        open[n] = previous;
      }
      p = q;
    } else {
      // Upper case makes an aromatic "c" count as the same element as "C", as in the skeletons
      // built from atomic numbers.
      std::string symbol(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      if (p + 1 < s.size() && (s.compare(p, 2, "Cl") == 0 || s.compare(p, 2, "Br") == 0)) symbol += s[++p];
      ++p;
      element.push_back(symbol);
      out.atoms.insert(symbol);
      const int atom = static_cast<int>(element.size()) - 1;
      if (previous >= 0) bond(previous, atom);
      previous = atom;
    }
  }
  EXPECT_TRUE(open.empty()) << s;
  return out;
}

// The heavy-atom graphs of a molecule's fragments.
std::vector<Skeleton> fragmentSkeletons(const FragmentMolecule& m) {
  const std::size_t n = m.z.size();
  std::vector<std::size_t> root(n);
  // Atoms are merged into fragments by union-find. Hydrogens take part in the merging and are left
  // out only when the skeletons are filled.
  for (std::size_t i = 0; i < n; ++i) root[i] = i;
  auto find = [&](std::size_t a) {
    while (root[a] != a) a = root[a] = root[root[a]];
    return a;
  };
  for (const auto& b : m.bonds) root[find(static_cast<std::size_t>(b[0] - 1))] = find(static_cast<std::size_t>(b[1] - 1));
  std::map<std::size_t, Skeleton> byRoot;
  auto symbol = [&](std::int32_t atom) { return std::string(qv::typing::typingElementSymbol(m.z[static_cast<std::size_t>(atom - 1)])); };
  for (std::size_t i = 0; i < n; ++i)
    if (m.z[i] != 1) byRoot[find(i)].atoms.insert(symbol(static_cast<std::int32_t>(i) + 1));
  for (const auto& b : m.bonds) {
    if (m.z[static_cast<std::size_t>(b[0] - 1)] == 1 || m.z[static_cast<std::size_t>(b[1] - 1)] == 1) continue;
    std::string x = symbol(b[0]), y = symbol(b[1]);
    if (y < x) std::swap(x, y);
    byRoot[find(static_cast<std::size_t>(b[0] - 1))].bonds.insert({x, y});
  }
  std::vector<Skeleton> out;
  // Fragments come out in the order of their root atoms, which need not be the typer's order, so
  // callers compare without regard to order.
  for (auto& [r, s] : byRoot) out.push_back(std::move(s));
  return out;
}

// A match counts only at the start of a line, and the rest of that line is returned without its
// newline. A last line with no newline is returned to the end of the text.
std::vector<std::string> linesStarting(const std::string& text, const std::string& head) {
  std::vector<std::string> out;
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
    if (at == 0 || text[at - 1] == '\n') out.push_back(text.substr(at + head.size(), text.find('\n', at) - at - head.size()));
  return out;
}

// Under SMIRC with print level 4 the typer lists every fragment laid out as backbone and side
// atoms, then writes one string per fragment, started from its backbone: each names exactly the
// heavy atoms and bonds of one fragment, every ring closure opened once and closed once (a ring
// atom with a substituent closes the ring it meets again, as in benzoic acid).
TEST(TypeDescriptions, SaltsComplexesAndSolvatedPeptidesGetOneStringPerFragment) {
  ASSERT_TRUE(suite::loadTypeSections());
  const struct {
    const char* name;
    std::vector<std::string> strings;  // in fragment order
  } cases[] = {
      {"chlorpromazine hydrochloride", {"c%2(Cl)cc%1N(CCCN(C)C)c%3c(cccc%3)Sc%1cc%2", "Cl"}},
      {"benzoic acid dimer with a water", {"c%1ccccc%1C(O)=O", "c%1ccccc%1C(O)=O", "O"}},
      {"alanylglycine with a water", {"C(O)(=O)CNC(=O)C(C)N", "O"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FragmentMolecule* m = nullptr;
    for (const auto& f : kFragmentMolecules)
      if (std::string(f.name) == c.name) m = &f;
    ASSERT_NE(m, nullptr);
    const auto n = static_cast<std::int32_t>(m->z.size());
    std::unique_ptr<BondTable> table = suite::bondTable(n, m->bonds);
    MmCalcData calc;
    std::vector<std::int32_t> types(m->z.size());
    std::vector<double> formal(m->z.size());
    std::vector<char> names(8 * m->z.size());
    const std::uint32_t keys = kKeySmirc | 4u;
    const double oop = 0;
    mmtest::CaptureOutput out;
    EXPECT_EQ(suite::assignTypes(&n, m->z.data(), table.get(), &keys, m->xyz.data(), &oop, types.data(), names.data(),
                                 formal.data(), &calc),
              0);
    const std::string text = out.text();
    const std::vector<Skeleton> expected = fragmentSkeletons(*m);
    // The listing: one entry per fragment with its atom count, every atom once.
    const std::vector<std::string> listed = linesStarting(text, "Fragment ");
    ASSERT_EQ(listed.size(), expected.size()) << text;
    std::size_t atoms = 0;
    for (const std::string& l : listed) {
      const std::size_t open = text.find(l);
      const std::size_t close = text.find(" atoms]\n", open);
      ASSERT_NE(close, std::string::npos) << text;
      // The count is read from the last "[" before " atoms]"; the conversion stops at the first
      // character that is not a digit.
      atoms += std::stoul(text.substr(text.rfind('[', close) + 1));
    }
    EXPECT_EQ(atoms, m->z.size());
    const std::vector<std::string> strings = linesStarting(text, " SMILE(qv) code      : ");
    ASSERT_EQ(strings.size(), expected.size()) << text;
    std::vector<Skeleton> named;
    for (const std::string& s : strings) named.push_back(parseDescription(s));
    // This check relies only on the input bonds, so it holds the strings to the molecule itself.
    // The next one fixes the exact spelling and the fragment order.
    EXPECT_TRUE(std::is_permutation(named.begin(), named.end(), expected.begin(), expected.end())) << text;
    EXPECT_EQ(strings, c.strings);
  }
}

}  // namespace
