// Prints the shell fitting points of a test molecule ("x y z" in bohr, one point a line) for the
// default options of the charge keywords (resolution 1, no widening, shells out to 5.5 bohr,
// level rule 1), so a reference program can evaluate its potential at exactly our points.
// Usage: qv_esp_grid <molecule>
#include <cstdio>
#include <vector>

#include "esp_molecules.h"
#include "qv/chem/elements.h"
#include "qv/esp/chelp_points.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <molecule>\n", argv[0]);
    return 2;
  }
  const qv::esp_test::EspMolecule m = qv::esp_test::espMolecule(argv[1]);
  if (m.atoms.z.empty()) return 2;
  const auto n = static_cast<std::int32_t>(m.atoms.z.size());
  double table[87] = {};
  const std::int32_t asked = 86;
  qv::chem::getVdwRadii(table, &asked);
  std::vector<double> radii(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) radii[i] = table[m.atoms.z[i]] * 1.889726878;
  const qv::esp::ChelpBox box = qv::esp::chelpbox(n, m.atoms.coords.data(), radii.data(), 1, 5.5);
  const std::int64_t npmax = box.npmax();
  std::vector<double> x(npmax), y(npmax), z(npmax);
  const std::int64_t npts = qv::esp::chelpshell(n, m.atoms.coords.data(), radii.data(), 0.0, 5.5, box.dz,
                                                npmax, x.data(), y.data(), z.data(), nullptr, 0, 1);
  for (std::int64_t k = 0; k < npts; ++k) std::printf("%.17e %.17e %.17e\n", x[k], y[k], z[k]);
  return 0;
}
