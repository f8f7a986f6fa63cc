// Symbolic values a real word may name: angles in degrees, bond lengths in Angstrom. A bond name
// pairs two atoms as element symbol plus number of bonded neighbours; "-" single, "=" double,
// "#" triple, "*" aromatic. Values are held as the nearest single-precision numbers, as the
// decks written for this program expect them.
#include <cstring>

#include "qv/io/deck_words.h"

namespace qv::io {

#define SV(name, v) {name, static_cast<double>(v##f)}

const SymbolicValue symbolicValues[] = {
    SV("CIS", 0.0), SV("GAUCHE", 60.0), SV("PERP", 90.0), SV("TETRA", 109.47122), SV("SKEW", 120.0),
    SV("TRANS", 180.0),
    SV("H-H", 0.74), SV("C4-H", 1.09), SV("C3-H", 1.08), SV("C2-H", 1.06), SV("N3-H", 1.01),
    SV("N2-H", 0.99), SV("O2-H", 0.96), SV("F1-H", 0.92),
    SV("C4-C4", 1.54), SV("C4-C3", 1.52), SV("C4-C2", 1.46), SV("C4-N3", 1.47), SV("C4-N2", 1.47),
    SV("C4-O2", 1.43), SV("C4-F1", 1.36), SV("C3-C3", 1.46), SV("C3-C2", 1.45), SV("C3-N3", 1.4),
    SV("AMIDE", 1.32), SV("C3-N2", 1.4), SV("C3-O2", 1.36), SV("C3-F1", 1.33), SV("C2-C2", 1.38),
    SV("C2-N3", 1.33), SV("C2-N2", 1.33), SV("C2-O2", 1.36), SV("C2-F1", 1.3), SV("N3-N3", 1.45),
    SV("N3-N2", 1.45), SV("N3-O2", 1.36), SV("N3-F1", 1.36), SV("N2-N2", 1.45), SV("N2-O2", 1.41),
    SV("N2-F1", 1.36), SV("O2-O2", 1.48), SV("O2-F1", 1.42), SV("F1-F1", 1.42),
    SV("C3=C3", 1.34), SV("C3=C2", 1.31), SV("C3=N2", 1.32), SV("C3=O1", 1.22), SV("C2=C2", 1.28),
    SV("C2=N2", 1.32), SV("C2=O1", 1.16), SV("N3=O1", 1.24), SV("N2=N2", 1.25), SV("N2=O1", 1.22),
    SV("O1=O1", 1.21),
    SV("C2#C2", 1.2), SV("C2#N1", 1.16), SV("N1#N1", 1.1), SV("C3*C3", 1.4), SV("C3*N2", 1.34),
    SV("N2*N2", 1.35),
    SV("SI-H", 1.48), SV("SI-C", 1.85), SV("SI-N", 1.74), SV("SI-O", 1.63), SV("SI-F", 1.56),
    SV("SI-SI", 2.32), SV("SI-P", 2.23), SV("SI-S", 2.15), SV("SI-CL", 2.02),
    SV("P-H", 1.44), SV("P-C", 1.84), SV("P-N", 1.71), SV("P-O", 1.58), SV("P-F", 1.54),
    SV("P-P", 2.21), SV("P-S", 2.1), SV("P-CL", 2.03),
    SV("S-H", 1.34), SV("S-C", 1.82), SV("S-N", 1.67), SV("S-O", 1.54), SV("S-F", 1.59),
    SV("S-S", 2.05), SV("S-CL", 2.0),
    SV("CL-H", 1.27), SV("CL-C4", 1.77), SV("CL-C3", 1.71), SV("CL-C2", 1.64), SV("CL-N3", 1.75),
    SV("CL-N2", 1.95), SV("CL-O", 1.7), SV("CL-F", 1.63), SV("CL-CL", 1.99),
    SV("P=C", 1.71), SV("P=N", 1.6), SV("P=O", 1.46), SV("P=P", 2.05), SV("P=S", 1.86),
    SV("S=C", 1.71), SV("S=N", 1.57), SV("S=O", 1.43), SV("S=S", 1.89), SV("P#C", 1.54),
    SV("P#N", 1.49), SV("P#P", 1.89),
    SV("RX", 1.0),
};
static_assert(sizeof symbolicValues / sizeof symbolicValues[0] == 106);

void symval(std::string_view name, double& value, std::int32_t& notFound) {
  // Compared as an 8-character blank-padded field.
  std::string key(name.substr(0, 8));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  for (const SymbolicValue& s : symbolicValues) {
    if (key == s.name) {
      value = s.value;
      notFound = 0;
      return;
    }
  }
  notFound = 1;
}

}  // namespace qv::io
