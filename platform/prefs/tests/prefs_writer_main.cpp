// Test helper: one of several programs writing the same domain at once.
//   qv_prefs_test_writer <name> <rounds>
// Each round sets "shared" to "<name>:<round>", "own.<name>" to the round and a key of its own,
// "<name>.<round>", then synchronises: a lost update in any round leaves that key missing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/prefs/prefs.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string name = argv[1];
  const int rounds = std::atoi(argv[2]);
  namespace p = qv::prefs;
  for (int i = 0; i < rounds; ++i) {
    p::setValue(p::kSuiteDomain, "shared", name + ":" + std::to_string(i));
    p::setValue(p::kSuiteDomain, "own." + name, std::int32_t{i});
    p::setValue(p::kSuiteDomain, name + "." + std::to_string(i), true);
    if (!p::synchronize(p::kSuiteDomain)) {
      std::fprintf(stderr, "synchronize failed in round %d\n", i);
      return 1;
    }
  }
  return 0;
}
