// Natural populations and charges from the NAO occupancies.
#include <cstdio>
#include <string>
#include <vector>

#include "pop_print.h"
#include "qv/io/prop_dict.h"
#include "qv/population/natural_orbitals.h"
#include "qv/population/population.h"

namespace qv::population {

// Maps an NAO label to a name padded to exactly seven characters, because the population tables
// print it through an A7 field and the columns rely on that width. Several labels share one name,
// so 101 and 151 both give PX, and the name cannot be turned back into the label.
std::string naotype(std::int32_t label) {
  switch (label) {
    case 101: case 151: return "PX     ";
    case 102: case 152: return "PY     ";
    case 103: case 153: return "PZ     ";
    case 201: return "DXX    ";
    case 202: case 251: return "DXY    ";
    case 203: case 252: return "DXZ    ";
    case 204: return "DYY    ";
    case 205: case 253: return "DYZ    ";
    case 206: return "DZZ    ";
    case 254: return "DXX-YY ";
    case 255: return "D3ZZ-RR";
    default: break;
  }
  // This test comes after the switch, so it sees just the labels without a case of their own.
  // Label 1 becomes S, while 351 falls through to the text F351 padded with three blanks.
  if (label < 100) return "S      ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "F%-6d", label);  // f NAOs by their label
  return std::string(buf).substr(0, 7);
}

// Sums the NAO occupancies per atom and returns core charge minus population, one value per atom
// in atom order. The charges are computed at every print level; o.pop of 2 or more adds the tables
// and the moments. With openShell 0 occAlpha is taken as the whole occupancy and occBeta is not
// read.
std::vector<double> naopop(std::int32_t openShell, std::int32_t natoms, const std::int32_t* coreCharges,
                           const NaoResult& nao, const NaturalPopOptions& o, const std::vector<std::string>& atomLabels,
                           const double* coords) {
  const std::size_t n = nao.occAlpha.size();
  const bool print = o.pop >= 2;
  // Atom numbers in nao.atom are 1-based, hence the shift before indexing the label list.
  auto label = [&](std::int32_t atom) { return fixedLabel(atomLabels[static_cast<std::size_t>(atom - 1)], 8); };
  std::vector<double> charges(static_cast<std::size_t>(natoms), 0.0);
  if (print) writeFormat("(/,2X,'Natural Atomic Orbital Populations',/)");
  if (openShell == 0) {
    if (print)
      writeFormat("(  2X,'Nao',1X,' Atom ',2X,' Type  ',1X,'Basis',2X,'Occupancy',/,2X,'---',1X,'------',2X,"
                  "'-------',1X,'-----',2X,'---------',/)");
    double minTotal = 0.0, rydTotal = 0.0, total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (print)
        writeFormat("(2X,I3,1x,A8,A7,2X,A3,3X,F9.6)", {static_cast<int>(i + 1), label(nao.atom[i]), naotype(nao.label[i]),
                                                       nao.rydberg[i] != 0 ? "RYD" : "MIN", nao.occAlpha[i]});
      (nao.rydberg[i] != 0 ? rydTotal : minTotal) += nao.occAlpha[i];
      total += nao.occAlpha[i];
    }
    if (print) {
      writeFormat("(/,2X,'Total MIN occupancy: ',F10.6,/,2X,'Total RYD occupancy: ',F10.6,/,2X,"
                  "'Total occupancy:     ',F10.6,/)",
                  {minTotal, rydTotal, total});
      writeFormat("(/,2X,'Natural Atomic Populations and Charges',/)");
      writeFormat("(2X,'  Atom       Occupancy     Charge',/,2X,' ------     -----------  -----------',/)");
    }
    for (std::int32_t a = 1; a <= natoms; ++a) {
      double pop = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        if (nao.atom[i] == a) pop += nao.occAlpha[i];
      // For a core charge of 6 and a summed occupancy of 6.2 the charge is -0.2, so surplus
      // electrons give a negative value. An atom without NAOs keeps its full core charge.
      charges[a - 1] = coreCharges[a - 1] - pop;
      if (print) writeFormat("(3x,a8,3x,F9.6,4X,F9.6)", {label(a), pop, charges[a - 1]});
    }
  } else {
    if (print)
      writeFormat("(28X,'Alpha spin ',' Beta spin   Spin      Charge',/,2X,'Nao',1X,' Atom ',2X,' Type  ',1X,"
                  "'Basis',2X,' Occupancy ',' Occupancy  Density    Density  ',/,2X,'---',1X,'------',2X,'-------',"
                  "1X,'-----',2X,'---------- ','---------- ---------- ----------',/)");
    // Rows are the minimal set, the Rydberg set and their sum; columns are alpha and beta. The
    // summary table further down reads the array in that row order.
    double t[3][2] = {};
    for (std::size_t i = 0; i < n; ++i) {
      const double a = nao.occAlpha[i], b = nao.occBeta[i];
      if (print)
        writeFormat("(2X,I3,1x,a8,A7,2X,A3,1X,4(2X,F9.6))", {static_cast<int>(i + 1), label(nao.atom[i]),
                                                              naotype(nao.label[i]), nao.rydberg[i] != 0 ? "RYD" : "MIN",
                                                              a, b, a - b, a + b});
      // A nonzero Rydberg flag selects row 1, the same test that chooses RYD or MIN in the printed
      // line, so the totals agree with the table.
      const int k = nao.rydberg[i] != 0 ? 1 : 0;
      t[k][0] += a, t[k][1] += b, t[2][0] += a, t[2][1] += b;
    }
    if (print) {
      writeFormat("(/,2X,'                     Alpha spin   Beta spin ',/,2X,'                     ----------   "
                  "----------',/,2X,'Total MIN occupancy: ',F10.6,3X,F10.6,/,2X,'Total RYD occupancy: ',F10.6,3X,"
                  "F10.6,/,2X,'Total occupancy:     ',F10.6,3X,F10.6)",
                  {t[0][0], t[0][1], t[1][0], t[1][1], t[2][0], t[2][1]});
      writeFormat("(/,2X,'Natural Atomic Populations and Charges',/)");
      writeFormat("(2X,'           Alpha spin    Beta spin      Spin    ',/,2X,'  Atom      Occupancy    Occupancy"
                  "     Density  ','     Charge   ',/,2X,' ------    -----------  -----------  -----------',"
                  "'  ------------')");
    }
    for (std::int32_t a = 1; a <= natoms; ++a) {
      double pa = 0.0, pb = 0.0;
      // Both spins are gathered in one sweep over all NAOs, so the NAOs of an atom need not be
      // adjacent here.
      for (std::size_t i = 0; i < n; ++i)
        if (nao.atom[i] == a) pa += nao.occAlpha[i], pb += nao.occBeta[i];
      // Both spins reduce the charge, while the spin density is their difference. With core charge
      // 8, 4.6 alpha and 3.9 beta electrons the charge is -0.5 and the spin 0.7.
      charges[a - 1] = coreCharges[a - 1] - pa - pb;
      if (print) writeFormat("(3X,a8,3x,F9.6,4(4X,F9.6))", {label(a), pa, pb, pa - pb, charges[a - 1]});
    }
  }
  // This block is entered with o.pop of at least 2, so the level handed on is 1 or higher. It has
  // to follow the loops above, since the moments are taken from the finished charges.
  if (print) {
    double d[3];
    chgmoments(natoms, coords, charges.data(), o.pop - 1, d);
  }
  // Q_PLUS_NAO is stored even without a hydrogen (as -100), unlike its Mulliken counterpart.
  if (o.qsar >= 1) chargeRange(natoms, coreCharges, charges.data(), "NAO", "NAO", o.qsar >= 2 || o.pop >= 2, true);
  return charges;
}

}  // namespace qv::population
