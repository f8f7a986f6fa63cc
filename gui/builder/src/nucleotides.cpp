// Nucleic-acid strands built from the nucleotide templates: residues stacked along the helix
// axis, joined through the phosphate linker's open valences, with an antiparallel complement.
#include "qv/builder/nucleotides.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "qv/builder/units.h"
#include "qv/molecule/lists.h"
#include "sequence_words.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterGroup;
using qv::molecule::CenterRecord;
using qv::molecule::ChainRecord;
using qv::molecule::editsOf;
using qv::molecule::kNucleotideTemplateSlots;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::nucleotideTemplates;
using qv::molecule::ResidueRecord;

namespace qv::builder {

namespace {

constexpr int kLinkerFirst = 6, kLinkerSecond = 12;

// A rigid placement: optional half turn about x, then a turn about z, a shift along z and the
// start point.
struct Placement {
  bool flip = false;
  double angle = 0, dz = 0;
  double origin[3] = {0, 0, 0};
  void apply(CenterRecord* a) const {
    double x = a->x, y = a->y, z = a->z;
    if (flip) y = -y, z = -z;
    const double c = std::cos(angle), s = std::sin(angle);
    a->x = c * x - s * y + origin[0];
    a->y = s * x + c * y + origin[1];
    a->z = z + dz + origin[2];
  }
};

Placement at(int i, double rise, double twist, bool flip, const double* point) {
  Placement p;
  p.flip = flip;
  p.angle = -i * twist * M_PI / 180.0;
  p.dz = -i * rise;
  if (point) p.origin[0] = point[0], p.origin[1] = point[1], p.origin[2] = point[2];
  return p;
}

const NucleotideRecord* templateOf(int slot) {
  if (slot < 1 || slot >= kNucleotideTemplateSlots) return nullptr;
  const CenterGroup* g = nucleotideTemplates()[slot];
  return g ? static_cast<const NucleotideRecord*>(GetFirstObjectByType(&g->objects, 4)) : nullptr;
}

// One copied residue: its record and the open valences that meet the linkers on either side.
struct Built {
  NucleotideRecord* record = nullptr;
  CenterRecord* head = nullptr;  // on O5*, where the previous linker's P sits
  CenterRecord* tail = nullptr;  // on O3*, where the next linker's P sits
};

bool copyResidue(MoleculeRecord* m, int slot, ChainRecord* chain, const Placement& where, Built* out) {
  const NucleotideRecord* t = templateOf(slot);
  if (!t) return false;
  NucleotideRecord* n = NucleotideCopy(m, t);
  if (!n) return false;
  ResidueRecord* r = n->residue;
  const int tailIndex = slot < 13 ? 16 : 17;
  if (r->atomCount <= tailIndex) return false;
  if (chain) {
    r->chain = chain;
    r->seqNo = NextChainSeqNo(chain);
    chain->head = nullptr;
  }
  for (int i = 0; i < r->atomCount; ++i) where.apply(r->atoms[i]);
  out->record = n;
  out->head = r->atoms[0];
  out->tail = r->atoms[tailIndex];
  return true;
}

// Two open valences that sit on each other's parent become the bond between their parents.
bool join(MoleculeRecord* m, CenterRecord* a, ResidueRecord* ra, CenterRecord* b, ResidueRecord* rb) {
  if (!a || !b || a->linkCount != 1 || b->linkCount != 1) return false;
  removeCenterFromResidue(ra, a);
  removeCenterFromResidue(rb, b);
  return makeOpenValenceLink(m, a, b) == 0;
}

// A linker placed as given; its P, O1P and O2P go to the residue as its identifying atoms.
// The linker's open valences: [0] towards the residue on its 3' side, [1] on the owner's O5*.
bool addLinker(MoleculeRecord* m, int helixForm, const Placement& where, NucleotideRecord* owner,
               CenterRecord* valences[2]) {
  const CenterGroup* t = nucleotideTemplates()[helixForm == 2 ? kLinkerSecond : kLinkerFirst];
  if (!t) return false;
  CenterGroup* g = AppendCenterGroup(t, m);
  if (!g) return false;
  const bool ok = g->count == 5;
  if (ok) {
    for (int i = 0; i < g->count; ++i) where.apply(g->atoms[i]);
    addResidueCenters(owner->residue, g->atoms, 3);
    owner->atomP = g->atoms[0], owner->atomO1P = g->atoms[1], owner->atomO2P = g->atoms[2];
    valences[0] = g->atoms[3], valences[1] = g->atoms[4];
  }
  DisposeCenterGroup(&g);
  return ok;
}

char complementOf(char base, int strandForm) {
  switch (base) {
    case 'A': return strandForm == 2 || strandForm == 3 ? 'U' : 'T';
    case 'G': return 'C';
    case 'T': case 'U': return 'A';
    default: return 'G';  // C
  }
}

int codeOf(char base) {
  static const char kBases[] = "AGTCU";
  for (int k = 0; k < 5; ++k)
    if (kBases[k] == base) return k + 1;
  return 0;
}

}  // namespace

CenterRecord* addNucleotide(MoleculeRecord* m, CenterRecord* fv, const double* point, bool sequenceSwitch, const std::string& text,
                       int base, int helixForm, int strandForm, double rise, double twist) {
  if (fv) {
    QVringbell();  // nucleotides are placed in empty space only
    return nullptr;
  }
  std::string sequence;
  if (sequenceSwitch) {
    std::string word;
    auto flush = [&]() -> bool {
      if (word.empty()) return true;
      // A token is one base or a run of them ("ATGC").
      std::string bases;
      for (char ch : word) bases += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      bool valid = true;
      for (char b : bases) valid = valid && codeOf(b) != 0;
      if (!valid) {
        const std::string alert =
            "\"" + word + "\" isn't a valid nucleotide name.\nPlease change this to a valid nucleotide name.";
        alertsOf(m).alert(alert.c_str(), 2, 0);
        return false;
      }
      sequence += bases;
      word.clear();
      return true;
    };
    if (!takeSequenceWords(text, word, flush)) return nullptr;
  } else if (base >= 1 && base <= 5) {
    sequence = std::string(1, "AGTCU"[base - 1]);
  }
  if (sequence.empty()) {
    QVringbell();
    return nullptr;
  }
  if (strandForm < 0 || strandForm > 5) strandForm = 0;
  const int hadAtoms = m->mainStructure->centerCount;
  const int formOffset = helixForm == 2 ? 6 : 0;
  const bool complement = strandForm != 1 && strandForm != 4;
  const int strandSet = strandForm >= 3 ? 12 : 0;
  const int complementSet = strandForm == 2 || strandForm == 3 ? 12 : 0;
  const int strandChain = m->chainCount + 1;
  ChainRecord* chain = FindChainByID(m, strandChain);
  ChainRecord* other = complement ? FindChainByID(m, strandChain + 1) : nullptr;

  CenterRecord* first = nullptr;
  bool ok = true;
  Built previous, previousComplement;
  for (size_t i = 0; i < sequence.size() && ok; ++i) {
    const int k = codeOf(sequence[i]);
    const int step = static_cast<int>(i);
    Built now;
    const Placement here = at(step, rise, twist, false, point);
    if (!copyResidue(m, k + formOffset + strandSet, chain, here, &now)) {
      ok = false;
      break;
    }
    if (i == 0) first = now.head;
    if (i > 0) {
      CenterRecord* v[2];
      ok = addLinker(m, helixForm, here, now.record, v) &&
           join(m, v[0], nullptr, previous.tail, previous.record->residue) &&
           join(m, v[1], nullptr, now.head, now.record->residue);
    }
    previous = now;
    if (!ok || !complement) continue;
    Built comp;
    const int kc = codeOf(complementOf(sequence[i], strandForm));
    if (!copyResidue(m, kc + formOffset + complementSet, other, at(step, rise, twist, true, point), &comp)) {
      ok = false;
      break;
    }
    if (i > 0) {
      // The complement runs antiparallel: the linker of the residue before joins this one's O3*.
      CenterRecord* v[2];
      ok = addLinker(m, helixForm, at(step - 1, rise, twist, true, point), previousComplement.record, v) &&
           join(m, v[0], nullptr, comp.tail, comp.record->residue) &&
           join(m, v[1], nullptr, previousComplement.head, previousComplement.record->residue);
    }
    previousComplement = comp;
  }
  orientLinks(m->mainStructure);
  verifyFragments(m);
  if (!first || !ok) return nullptr;
  editsOf(m).recentre(m, hadAtoms > 0);
  SetScaleForMolecule(m, 1);
  return first;
}

}  // namespace qv::builder
