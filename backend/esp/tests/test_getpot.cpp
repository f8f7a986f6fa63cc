// A stand-in for the external potential program, for the tests of the exchange. It reads ESPGrid
// and the point count of input.pot in the current directory and does what getpot.mode says:
//   charges            then "x y z q" lines (bohr): plot.esp holds the potential of those charges
//   short              as charges, one record short
//   replay <file>      plot.esp is a copy of that file
//   none               writes nothing
//   fail               exits with status 3
//   signal             ends by SIGKILL
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main() {
  std::ifstream modeFile("getpot.mode");
  std::string mode;
  modeFile >> mode;
  if (mode == "fail") return 3;
  if (mode == "signal") ::raise(SIGKILL);
  if (mode == "none") return 0;
  if (mode == "replay") {
    std::string from;
    modeFile >> from;
    std::ifstream in(from);
    std::ofstream out("plot.esp");
    out << in.rdbuf();
    return 0;
  }
  std::vector<double> q;
  for (double a; modeFile >> a;) q.push_back(a);
  std::ifstream head("input.pot");
  std::string first;
  std::getline(head, first);
  long long npts = 0;
  std::sscanf(first.c_str(), "C  IGDESP=%lld", &npts);
  std::ifstream grid("ESPGrid");
  std::FILE* out = std::fopen("plot.esp", "w");
  if (out == nullptr) return 4;
  long long written = 0;
  const long long want = mode == "short" ? npts - 1 : npts;
  for (double x, y, z; written < want && grid >> x >> y >> z; ++written) {
    double v = 0.0;
    for (std::size_t k = 0; k + 4 <= q.size(); k += 4)
      v += q[k + 3] / std::sqrt(std::pow(x - q[k], 2) + std::pow(y - q[k + 1], 2) + std::pow(z - q[k + 2], 2));
    std::fprintf(out, "%.17e %.17e %.17e %.17e\n", x, y, z, v);
  }
  std::fclose(out);
  return 0;
}
