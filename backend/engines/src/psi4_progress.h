// Following psi4's output file while it runs: its SCF cycle lines ("@RKS iter   5:", "@DF-UHF
// iter SAD:") tell how far a long engine step has got, which the runner shows the user.
#pragma once

#include <functional>
#include <string>

namespace qv::engines {

class Psi4Progress {
 public:
  // sink(scf, cycle): the scf-th SCF of the run (a new one starts at each geometry and each
  // displaced point) is at its cycle (0 for the start guess).
  Psi4Progress(std::string outputPath, std::function<void(int, int)> sink);
  // Reads what the file gained since the last call and reports its last SCF cycle line.
  void poll();
  // The text as it arrives, for tests: whole lines are read, a broken last line waits for its end.
  void take(const char* data, std::size_t size);

 private:
  void line(const std::string& text);

  std::string path_;
  std::function<void(int, int)> sink_;
  long long offset_ = 0;
  std::string partial_;
  int scf_ = 0, cycle_ = -1;
};

}  // namespace qv::engines
