// Lone pairs of an MMFF94-typed atom, for the property writer.
#include "qv/mm/mm_molecule.h"
#include "qv/params/mmff_params.h"

using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::traitsOf;
using qv::typing::MmffTypeTable;
using qv::typing::TypeProps;

namespace qv::params {

namespace {

// Types whose count is settled by the type alone; -1 sends the caller on to the element and the
// type's properties.
std::int32_t fixedCount(std::int32_t t) {
  switch (t) {
    case 6: case 7: case 15: case 16: case 17: case 70: case 168:
      return 2;
    case 8: case 9: case 38: case 42: case 46: case 47: case 48: case 49: case 59: case 65: case 66: case 76: case 79:
    case 147: case 150: case 153: case 156: case 169:
      return 1;
    case 32: case 35:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

// Returns 1 without a molecule, leaving the output untouched, and 2 without a record or an MMFF
// field. An atom out of range is no error: it returns 0 with a count of 0.
std::int32_t getAtomLPcount(const MmffTypeTable& types, const MmMolecule* mol, std::int32_t atom,
                            std::int32_t* out) {
  if (!mol) return 1;
  *out = 0;
  const MmCalcData* c = mol->calcData.get();
  if (!c || !traitsOf(mol->opts.forceField).mmff) return 2;
  if (atom < 0 || atom >= static_cast<std::int32_t>(c->atomTypes.size())) return 0;
  const std::int32_t t = c->atomTypes[static_cast<std::size_t>(atom)];
  const std::int32_t fixed = fixedCount(t);
  if (fixed >= 0) {
    *out = fixed;
    return 0;
  }
  // Stands in for a type outside the property table, so the lookup never indexes past its end.
  const TypeProps none{};
  const std::vector<TypeProps>& props = types.props;
  const TypeProps& p =
      t >= 0 && t < static_cast<std::int32_t>(props.size()) ? props[static_cast<std::size_t>(t)] : none;
  const std::int32_t z = c->elements ? c->elements[atom] : p.atomicNumber;
  // Among types up to 100 not fixed above, only a halogen with crd 1 has pairs, three of them.
  if (t <= 100) {
    if (z == 9 || z == 17 || z == 35 || z == 53 || z == 85) *out = p.crd == 1 ? 3 : 0;
    return 0;
  }
  // Types above 100 are worked out from their properties: a nitrogen of val 2 gets two pairs, or
  // one if arom or pilp is set.
  if (z == 7) {
    if (p.val == 3) *out = p.arom ? 0 : 1;
    else if (p.val == 2) *out = (p.arom || p.pilp) ? 1 : 2;
  } else if (z == 8 || z == 16) {
    *out = p.crd == 1 ? 3 : p.crd == 2 ? 2 : p.crd == 3 ? 1 : 0;
  }
  return 0;
}

}  // namespace qv::params
