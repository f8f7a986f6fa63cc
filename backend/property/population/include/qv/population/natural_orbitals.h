// Natural atomic orbitals and natural populations: Cartesian d and f sets turned pure and back,
// pre-NAOs from symmetry-averaged atomic blocks, their split into minimal and Rydberg sets,
// occupancy-weighted orthogonalisation, and the final NAO basis with its occupancies and charges.
// Squares are column-major n x n, pointers 0-based; atoms, functions and NAOs 1-based inside.
// Fatal input errors (unequal Cartesian sets, an element above 86) print and end the job with
// status 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::population {

// ---- Cartesian and pure sets
// Forward (mode 0): density D and overlap S (n x n) converted in place, renormalised when a set was
// converted; newLabels and factors written. Backward (mode 1): the rows of C (n x ncol) carried
// back onto the Cartesian functions with each set's own factors. Returns the converted set count.
std::int32_t cart2pure(std::int32_t mode, std::int32_t n, const std::int32_t* labels, double* D, double* S,
                       std::int32_t* newLabels, double* factors, std::int32_t ncol = 0, double* C = nullptr);

// ---- helpers shared with the bond-orbital search
// Descending order of values (count of them) as 1-based indices; values within 1e-5 keep their order.
void sortByOccupation(const double* values, std::int32_t count, std::int32_t* index);
// Minimal NAOs per component of angular momentum l for an element: all-electron table (table 0),
// valence table (1) or LANL2 table (2); -1 for an element above 86.
std::int32_t minimalCount(std::int32_t table, std::int32_t element, std::int32_t l);

struct NaoOptions {
  std::int32_t printLevel = 0;
  std::int32_t pseudopotential = -1;  // -1: the archive names no pseudopotential set
  std::int32_t methodCode = -1;       // -1 ab initio, else semi-empirical
  std::string basisName;
};

struct NaoResult {
  std::vector<double> T, preNao;          // n x n, NAOs (pre-NAOs) over the input functions
  std::vector<double> occAlpha, occBeta;  // occupancies (total for a closed shell)
  std::vector<std::int32_t> atom, label, rydberg;
};

// PSPa, PSPb: S D S of the alpha (closed: total) and beta densities; S the overlap; labels and
// atoms of the input functions (aolist). Returns 0, or 1 when a weighted orthogonalisation failed.
std::int32_t naodrv(const double* PSPa, const double* PSPb, const double* S, std::int32_t n,
                    const std::int32_t* functionAtoms, const std::int32_t* functionLabels, std::int32_t natoms,
                    const std::int32_t* coreCharges, std::int32_t openShell, const std::int32_t* atomicNumbers,
                    const NaoOptions& options, NaoResult& out);

// Seven-character type name of an NAO label ("S      ", "PX     ", ..., "F351   " for f).
std::string naotype(std::int32_t label);

struct NaturalPopOptions {
  std::int32_t pop = 1;   // 0 off, 1 quiet, 2 printed
  std::int32_t qsar = 1;
};
// Natural populations and charges (returned per atom); Q_MINUS_NAO and Q_PLUS_NAO stored at QSAR 1+.
std::vector<double> naopop(std::int32_t openShell, std::int32_t natoms, const std::int32_t* coreCharges,
                           const NaoResult& nao, const NaturalPopOptions& options,
                           const std::vector<std::string>& atomLabels, const double* coords);

}  // namespace qv::population
