// Basis-function labels and the orbital printout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv/testing/job_capture.h"
#include "qv/basis/basis.h"
#include "qv/basis/basis_labels.h"

namespace {

std::vector<std::string> labelsOf(const char* name, std::vector<std::int32_t> z, int pured = 0) {
  qv::chem::BasisSetBuffer buf(100, 500);
  const std::int32_t opts[2] = {pured, 0};
  qv::basis::buildStandardBasis(name, opts, static_cast<std::int32_t>(z.size()), z.data(), buf.get());
  std::vector<qv::basis::BasisLabel> l(buf->nbf);
  std::vector<qv::chem::ShellRecord> sh(buf->shells.data(), buf->shells.data() + buf->nshell);
  qv::basis::basprt(buf->nshell, sh.data(), z.data(), l.data());
  std::vector<std::string> out;
  for (const auto& x : l) out.emplace_back(x.data(), 12);
  return out;
}

TEST(BasisLabels, FunctionLabelsByShellKind) {
  EXPECT_EQ(labelsOf("STO-3G", {8, 1, 1}),
            (std::vector<std::string>{"O   1 S     ", "O   1 S     ", "O   1 PX    ", "O   1 PY    ", "O   1 PZ    ",
                                      "H   2 S     ", "H   3 S     "}));
  const auto pure = labelsOf("6-31G*", {17}, 1);
  EXPECT_EQ(std::vector<std::string>(pure.end() - 5, pure.end()),
            (std::vector<std::string>{"Cl  1 DZ**2 ", "Cl  1 DXX-YY", "Cl  1 DXY   ", "Cl  1 DXZ   ", "Cl  1 DYZ   "}));
  const auto cart = labelsOf("6-31G*", {6});
  EXPECT_EQ(cart[9], "C   1 DXX   ");
  EXPECT_EQ(cart[14], "C   1 DYZ   ");
  const auto p = labelsOf("6-311G", {16});
  EXPECT_EQ(p[6], "S   1 PX    ");  // P shells carry no S label
}

TEST(OrbitalPrintout, BlocksOfFiveOrbitals) {
  qvtest::CapturedOutput out;
  const int n = 7;
  std::vector<double> e(n), c(n * n);
  for (int k = 0; k < n; ++k) e[k] = -1.0 + 0.25 * k;
  for (int i = 0; i < n * n; ++i) c[i] = 0.01 * i;
  c[1] = 12345.0;  // does not fit F10.5
  std::vector<qv::basis::BasisLabel> l(n);
  for (auto& x : l) std::memcpy(x.data(), "C   1 S     ", 12);
  std::vector<qv::basis::SymmetryLabel> sym(n, qv::basis::SymmetryLabel{'A', '1', ' '});
  qv::basis::moprt(n, e.data(), c.data(), l.data(), sym.data());
  const std::string text = out.text();
  std::vector<std::string> lines;
  for (std::size_t a = 0, b; (b = text.find('\n', a)) != std::string::npos; a = b + 1) lines.push_back(text.substr(a, b - a));
  ASSERT_EQ(lines.size(), 2u * (6 + n));
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "  MO:                   1          2          3          4          5    ");
  EXPECT_EQ(lines[3], "  Eigenvalues:      -1.00000   -0.75000   -0.50000   -0.25000    0.00000");
  EXPECT_EQ(lines[4], " ");
  EXPECT_EQ(lines[5], "                       A1         A1         A1         A1         A1     ");
  EXPECT_EQ(lines[6], "   1 C   1 S         0.00000    0.07000    0.14000    0.21000    0.28000");
  EXPECT_EQ(lines[7].substr(17, 11), " **********");
  EXPECT_EQ(lines[13 + 1], "  MO:                   6          7    ");
  EXPECT_EQ(lines[13 + 6], "   1 C   1 S         0.35000    0.42000");
}

TEST(OrbitalPrintout, NothingForNoOrbitals) {
  qvtest::CapturedOutput out;
  qv::basis::moprt(0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(out.text(), "");
}

}  // namespace
