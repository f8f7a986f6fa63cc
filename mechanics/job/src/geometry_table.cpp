// The geometry table.
#include "qv/mm/geometry_table.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::inline mm {

// Picks the columns by force field. A column the field does not use, or whose array is empty, is
// passed as null, and p_geomMerck prints blanks or nothing for it. Formal charges, polar vectors
// and charge groups need the full set; partial charges are also shown for field 40.
void p_geomG(const MmCalcData* d, const double* coords) {
  const std::int32_t ff = d->mol ? d->mol->opts.forceField : 0;
  const bool full = ff == 0 || ff == 10 || ff == 11 || (ff >= 50 && ff <= 55);
  const std::int32_t* types = ff == 1 ? d->typeHints : (d->atomTypes.empty() ? nullptr : d->atomTypes.data());
  const double* formal = full && !d->formalCharges.empty() ? d->formalCharges.data() : nullptr;
  const double* partial = (full || ff == 40) && !d->partialCharges.empty() ? d->partialCharges.data() : nullptr;
  const double* polar = full && !d->ffWork1.empty() ? d->ffWork1.data() : nullptr;
  const std::int32_t* groups =
      full && d->mol && !d->mol->chargeGroupOfAtom.empty() ? d->mol->chargeGroupOfAtom.data() : nullptr;
  p_geomMerck(d->nAtoms, d->labels, d->labelWidth, types, d->elements, coords, d->runFlags, d->movable,
              d->typeNames.empty() ? nullptr : d->typeNames.data(), formal, partial, polar, groups);
}

// Prints the header, one row per atom and, when partial charges are given, their sum. The print
// level in flags chooses the layout: 0 prints nothing, 1 and 2 the short one, 3 and above the one
// with element symbols.
void p_geomMerck(std::int32_t n, const char* labels, std::int32_t labelWidth, const std::int32_t* types,
                 const std::int32_t* elements, const double* coords, std::uint32_t flags, const std::int32_t* movable,
                 const char* typeNames, const double* formal, const double* partial, const double* polar,
                 const std::int32_t* groups) {
  const std::uint32_t level = printLevel(flags);
  if (level == 0) return;
  const bool longLayout = level >= 3;
  const bool frozen = flags & RUN_USEFROZEN;
  OV_printf("\n");
  OV_printf("%1s                   FF Atom Type    Cartesian Coordinates (Angstroms)\n", "");
  OV_printf("%1s     Atom Label     Symbol  #  %4s     X          Y          Z     %7s\n", "", formal ? "chrg" : "",
            partial ? "Charge" : "");
  OV_printf("%1s    ------------ -- ------ --- %4s ---------  ---------  --------- %7s\n", "", formal ? "----" : "",
            partial ? "-------" : "");
  double sum = 0;
  for (std::int32_t e = 0; e < n; ++e) {
    // The mark is three characters wide in each case: blank for 1, f for 0, otherwise the value
    // less one, so 3 prints as 2.
    if (frozen && movable) {
      if (movable[e] == 1) OV_printf("   ");
      else if (movable[e] == 0) OV_printf("  f");
      else OV_printf("%3d", movable[e] - 1);
    } else {
      OV_printf("   ");
    }
    OV_printf(" %3d ", e + 1);
    const char* source = labels ? labels + static_cast<std::size_t>(e) * labelWidth : "";
    char label[32] = {};
    strcpysqz(label, source, std::min(labelWidth, 9));
    char type[9] = {};
    // A type name may fill all 8 bytes of its slot without a terminator; the ninth byte of the
    // zeroed buffer ends it.
    if (typeNames) std::memcpy(type, typeNames + 8 * static_cast<std::size_t>(e), 8);
    const std::size_t tl = std::strlen(type);
    const std::int32_t z = elements ? elements[e] : 0;
    if (longLayout) {
      if (std::strlen(label) < 7) {
        OV_printf("%-7s ", label);
        OV_printf("%-2s ", (z >= 0 && z < 115) ? MM_at_label[z] : "?");
      } else {
        OV_printf("%-9s ", label);
      }
      if (tl > 7) OV_printf("%-8s", type);
      else if (tl >= 6) OV_printf("%-7s ", type);
      else OV_printf("  %-5s ", type);
    } else if (tl > 7) {
      OV_printf("%-9s ", label);
      OV_printf("%-8s ", type);
    } else if (tl >= 6) {
      OV_printf("%-9s ", label);
      OV_printf(" %-7s ", type);
    } else {
      // A type name of up to five characters leaves room, so the label is squeezed again, now to
      // 12. One longer than 9 takes over the blanks before the type: Hydrogen-2 prints whole, and
      // both forms are 19 characters wide.
      std::memset(label, 0, sizeof label);
      strcpysqz(label, source, std::min(labelWidth, 12));
      if (std::strlen(label) > 9) OV_printf("%-12s %-5s ", label, type);
      else {
        OV_printf("%-9s ", label);
        OV_printf("   %-5s ", type);
      }
    }
    OV_printf("%3d ", types ? types[e] : 0);
    if (formal && formal[e] != 0) {
      char text[32];
      OV_printf("%s", sprintFrac(formal[e], text));
    } else {
      OV_printf("    ");
    }
    OV_printf(" %9.4f  %9.4f  %9.4f", coords[3 * e], coords[3 * e + 1], coords[3 * e + 2]);
    if (partial) {
      OV_printf("  %7.4f", partial[e]);
      sum += partial[e];
    }
    if (polar) {
      // Three components per atom; the column shows the length of the vector.
      const double* p = polar + 3 * e;
      OV_printf("  %6.3f", std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    if (groups) {
      // Only the rows next to this one are compared. Groups 0, 0, 1 print as 1, 1 and a blank.
      const bool shared = (e > 0 && groups[e] == groups[e - 1]) || (e + 1 < n && groups[e] == groups[e + 1]);
      if (shared) OV_printf(" %3d", groups[e] + 1);
      else OV_printf(" %3s", "");
    }
    OV_printf("\n");
  }
  if (partial) {
    // Rounding can leave a tiny negative sum, which would print as -0.000.
    if (std::fabs(sum) < 1e-4) sum = 0;
    OV_printf("%53s Net Charge : %8.3f e\n", "", sum);
  }
}

}  // namespace qv::inline mm
