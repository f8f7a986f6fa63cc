// The geometry table.
#include "qv/mm/geometry_table.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using qv::common::jobPrintf;
using qv::text::dble2eng;
using qv::text::sprintFrac;
using qv::text::strcpysqz;

namespace qv::mm {

// Picks the columns that suit the force field and hands the rest to p_geomMerck as null, which
// drops them from the table. MMFF and Amber types can show every column, while CHARMM adds only
// partial charges to the basic ones.
void p_geomG(const MmCalcData* d, const double* coords) {
  const ForceField ff = d->mol ? d->mol->opts.forceField : ForceField::none;
  const bool full = traitsOf(ff).mmff || traitsOf(ff).amber;
  // xOnly takes its type numbers from the hints; the other force fields use the assigned types,
  // and an empty array becomes null, which prints as type 0.
  const std::int32_t* types =
      ff == ForceField::xOnly ? d->typeHints : (d->atomTypes.empty() ? nullptr : d->atomTypes.data());
  // An empty vector has to become null, because p_geomMerck tests only the pointer before it reads
  // one value per atom.
  const double* formal = full && !d->formalCharges.empty() ? d->formalCharges.data() : nullptr;
  const double* partial =
      (full || ff == ForceField::charmm) && !d->partialCharges.empty() ? d->partialCharges.data() : nullptr;
  const double* polar = full && !d->ffWork1.empty() ? d->ffWork1.data() : nullptr;
  const std::int32_t* groups =
      full && d->mol && !d->mol->chargeGroupOfAtom.empty() ? d->mol->chargeGroupOfAtom.data() : nullptr;
  p_geomMerck(d->nAtoms, d->elements, coords, d->runFlags, d->movable,
              {.labels = d->labels,
               .labelWidth = d->labelWidth,
               .types = types,
               .typeNames = d->typeNames.empty() ? nullptr : d->typeNames.data(),
               .formalCharges = formal,
               .partialCharges = partial,
               .polarisation = polar,
               .groups = groups});
}

// Prints a heading, one row per atom and, when partial charges are given, their sum. Level 0
// prints nothing, and from level 3 the long layout adds the element symbol after short labels.
// Coordinates are read as three doubles per atom.
void p_geomMerck(std::int32_t n, const std::int32_t* elements, const double* coords, std::uint32_t flags,
                 const std::int32_t* movable, const GeometryColumns& columns) {
  const char* labels = columns.labels;
  const std::int32_t labelWidth = columns.labelWidth;
  const std::int32_t* types = columns.types;
  const char* typeNames = columns.typeNames;
  const double* formal = columns.formalCharges;
  const double* partial = columns.partialCharges;
  const double* polar = columns.polarisation;
  const std::int32_t* groups = columns.groups;
  const std::uint32_t level = printLevel(flags);
  if (level == 0) return;
  const bool longLayout = level >= 3;
  const bool frozen = flags & RUN_USEFROZEN;
  jobPrintf("\n");
  jobPrintf("%1s                   FF Atom Type    Cartesian Coordinates (Angstroms)\n", "");
  jobPrintf("%1s     Atom Label     Symbol  #  %4s     X          Y          Z     %7s\n", "", formal ? "chrg" : "",
            partial ? "Charge" : "");
  jobPrintf("%1s    ------------ -- ------ --- %4s ---------  ---------  --------- %7s\n", "", formal ? "----" : "",
            partial ? "-------" : "");
  double sum = 0;
  for (std::int32_t e = 0; e < n; ++e) {
    if (frozen && movable) {
      // With frozen atoms in use, 1 leaves the mark blank, 0 prints f and any other value prints
      // reduced by one, so 4 shows as 3.
      if (movable[e] == 1) jobPrintf("   ");
      else if (movable[e] == 0) jobPrintf("  f");
      else jobPrintf("%3d", movable[e] - 1);
    } else {
      jobPrintf("   ");
    }
    jobPrintf(" %3d ", e + 1);
    // Labels lie in one block with labelWidth characters for each atom: at width 8, the label of
    // atom index 2 starts at character 16.
    const char* source = labels ? labels + static_cast<std::size_t>(e) * labelWidth : "";
    char label[32] = {};
    strcpysqz(label, source, std::min(labelWidth, 9));
    char type[9] = {};
    // A type name may fill all eight bytes without a terminator; the ninth byte of the zeroed
    // buffer ends it.
    if (typeNames) std::memcpy(type, typeNames + 8 * static_cast<std::size_t>(e), 8);
    const std::size_t tl = std::strlen(type);
    const std::int32_t z = elements ? elements[e] : 0;
    if (longLayout) {
      if (std::strlen(label) < 7) {
        jobPrintf("%-7s ", label);
        // The range check keeps the table lookup within bounds; other atomic numbers print a
        // question mark.
        jobPrintf("%-2s ", (z >= 0 && z < 115) ? MM_at_label[z] : "?");
      } else {
        jobPrintf("%-9s ", label);
      }
      // Each of the three forms takes eight characters, so the columns that follow stay aligned
      // whatever the length of the type name.
      if (tl > 7) jobPrintf("%-8s", type);
      else if (tl >= 6) jobPrintf("%-7s ", type);
      else jobPrintf("  %-5s ", type);
    } else if (tl > 7) {
      jobPrintf("%-9s ", label);
      jobPrintf("%-8s ", type);
    } else if (tl >= 6) {
      jobPrintf("%-9s ", label);
      jobPrintf(" %-7s ", type);
    } else {
      // A short type name leaves room for a longer label, so up to twelve characters are read
      // afresh into a cleared buffer. Every short-layout branch fills nineteen characters, for
      // example 12 + 1 + 5 + 1 or 9 + 1 + 3 + 5 + 1.
      std::memset(label, 0, sizeof label);
      strcpysqz(label, source, std::min(labelWidth, 12));
      if (std::strlen(label) > 9) jobPrintf("%-12s %-5s ", label, type);
      else {
        jobPrintf("%-9s ", label);
        jobPrintf("   %-5s ", type);
      }
    }
    jobPrintf("%3d ", types ? types[e] : 0);
    if (formal && formal[e] != 0) {
      char text[32];
      jobPrintf("%s", sprintFrac(formal[e], text));
    } else {
      jobPrintf("    ");
    }
    jobPrintf(" %9.4f  %9.4f  %9.4f", coords[3 * e], coords[3 * e + 1], coords[3 * e + 2]);
    if (partial) {
      jobPrintf("  %7.4f", partial[e]);
      sum += partial[e];
    }
    if (polar) {
      const double* p = polar + 3 * e;
      // The column holds three components per atom and only the length of that vector is printed.
      jobPrintf("  %6.3f", std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    if (groups) {
      // A group number is printed only when the row above or below has the same one, so
      // single-atom groups stay blank. Only adjacent rows are compared.
      const bool shared = (e > 0 && groups[e] == groups[e - 1]) || (e + 1 < n && groups[e] == groups[e + 1]);
      if (shared) jobPrintf(" %3d", groups[e] + 1);
      else jobPrintf(" %3s", "");
    }
    jobPrintf("\n");
  }
  if (partial) {
    // Clears the rounding residue of the sum, which could otherwise print as -0.000.
    if (std::fabs(sum) < 1e-4) sum = 0;
    jobPrintf("%53s Net Charge : %8.3f e\n", "", sum);
  }
}

// Prints a symmetric matrix of 3x3 blocks, row by row. The first block of each row is the diagonal
// one, stored without its three redundant elements, so a row of k blocks holds 9k - 3 values.
// Partner indices are zero-based and printed from one.
void printSparse(std::int32_t rows, const double* values, const std::int32_t* rowStart, const std::int32_t* partner) {
  if (rows < 1 || !values || !rowStart || !partner) return;
  std::size_t base = 0;
  for (std::int32_t i = 1; i <= rows; ++i) {
    // Subtracting the first entry makes the index work whether rowStart counts from zero or from
    // one.
    const std::int32_t first = rowStart[i - 1] - rowStart[0];
    const std::int32_t k = rowStart[i] - rowStart[i - 1];
    // An empty row owns no values, so base must stay where it is.
    if (k <= 0) continue;
    const std::size_t blocks = static_cast<std::size_t>(k);
    // Where each sub-row's next value is: x, then y after x's 3k values, z after y's 3k - 1.
    std::size_t at[3] = {base, base + 3 * blocks, base + 6 * blocks - 1};
    // Up to three blocks go side by side, so seven blocks print as pages of 3, 3 and 1.
    for (std::int32_t page = 0; page * 3 < k; ++page) {
      const std::int32_t from = page * 3, count = std::min(3, k - from);
      if (page == 0) jobPrintf("%-*s", 8, "====");
      else jobPrintf("%*s", 8, "");
      for (std::int32_t b = 0; b < count; ++b)
        jobPrintf("     %-*d %*s %*s ", 7, partner[first + from + b] + 1, 12, "   ", 12, "   ");
      jobPrintf("\n");
      for (int sub = 0; sub < 3; ++sub) {
        jobPrintf("%4d %c: ", i, "xyz"[sub]);
        std::size_t n = 3 * static_cast<std::size_t>(count);
        if (page == 0) {
          // On the first page y starts with one placeholder and z with two, for elements already
          // given by symmetry in the rows above.
          for (int p = 0; p < sub; ++p) jobPrintf("%-*s ", 12, "   .....");
          n -= static_cast<std::size_t>(sub);  // the diagonal block's upper triangle
        }
        // The positions in at run on from page to page, so each sub-row resumes where its last
        // page stopped.
        for (std::size_t v = 0; v < n; ++v) jobPrintf(" %s", dble2eng(4, values[at[sub]++]));
        jobPrintf("\n");
      }
    }
    base += 9 * blocks - 3;
  }
}

}  // namespace qv::mm
