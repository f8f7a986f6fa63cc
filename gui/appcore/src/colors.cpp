/*
 * Owns the shared colour tables, colorSettings and atomLUT, and moves them to and from the
 * preferences. Both are filled with built-in values during static initialisation; getColors then
 * lays stored values over them, and setColors writes them back. Each record's name doubles as its
 * preference key, so renaming a record detaches it from the value a user has stored. Colours are
 * 32-bit words with red in the low byte, which makes 0xff0000ff an opaque red.
 */
#include "qv/appcore/colors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/chem/elements.h"
#include "qv/prefs/prefs.h"
#include "qv/appcore/periodic.h"

using qv::chem::elementNames;

namespace qv::appcore {

ColorSettings colorSettings;
QVRGBColor atomLUT[104];

namespace {

// At most n - 1 bytes and a NUL.
void copyText(char* out, size_t n, const char* in) {
  // A null input gives an empty string. The size n must be at least 1, because the NUL is written
  // in every case.
  size_t i = 0;
  for (; in && in[i] && i + 1 < n; ++i) out[i] = in[i];
  out[i] = '\0';
}

// The current and default colours start out equal; reading a preference later changes only the
// current one.
QVRGBColor rec(const char* name, std::uint32_t c, const char* code = "", float weight = 0) {
  QVRGBColor r{};
  r.color = r.defaultColor = c;
  copyText(r.code, sizeof r.code, code);
  copyText(r.name, sizeof r.name, name);
  r.weight = weight;
  return r;
}

// The order of the add calls fixes each record's index in array: nucleotides 0 to 5, peptides 6 to
// 26, secondary structure 27 to 30, chains 31 to 57, backgrounds 58 to 61. Other code finds
// records by these positions, so a record inserted in the middle would shift everything after it.
void builtIn(ColorSettings& s) {
  const QVRGBColor view[10] = {rec("Plane", 0xff555555),       rec("Spoke", 0xff8b8b86),
                               rec("Positive MO", 0xffff7d1b), rec("Negative MO", 0xff0000ff),
                               rec("Surface", 0xffcccccc),     rec("Transition", 0xffff7d1b),
                               rec("Ribbon", 0xff00dd00),      rec("Valence", 0xff00ffff),
                               rec("Search", 0xff3166ff),      rec("H Bond", 0xff00ffff)};
  std::memcpy(s.view, view, sizeof view);
  int i = 0;
  // There is no bounds check, so array must have room for all 62 records.
  auto add = [&](QVRGBColor r) { s.array[i++] = r; };
  add(rec("Generic Nucleotide", 0xff000000, " "));
  add(rec("Adenine", 0xffb08080, "A"));
  add(rec("Guanine", 0xffb0b080, "G"));
  add(rec("Thymine", 0xff8080b0, "T"));
  add(rec("Cytosine", 0xff80b080, "C"));
  add(rec("Uracil", 0xffb080b0, "U"));
  struct P {
    const char* n;
    std::uint32_t c;
    const char* code;
    float w;
  };
  static const P peptides[21] = {
      {"Generic Peptide", 0xff000000, " ", 0},   {"Glycine", 0xffffc000, "GLY", 75.07f},
      {"Alanine", 0xff008000, "ALA", 89.09f},    {"Valine", 0xff808000, "VAL", 117.15f},
      {"Leucine", 0xff000080, "LEU", 131.17f},   {"Isoleucine", 0xff800080, "ILE", 131.17f},
      {"Serine", 0xff0080ff, "SER", 105.09f},    {"Threonine", 0xff808080, "THR", 119.12f},
      {"Cysteine", 0xffff8080, "CYS", 121.15f},  {"Methionine", 0xff80ff80, "MET", 149.21f},
      {"Phenylalanine", 0xffffffc0, "PHE", 165.19f}, {"Tyrosine", 0xff8080ff, "TYR", 181.19f},
      {"Tryptophan", 0xffffc0ff, "TRP", 204.23f},    {"Aspartic Acid", 0xff80ffff, "ASP", 133.10f},
      {"Asparagine", 0xffffffff, "ASN", 132.12f},    {"Glutamic Acid", 0xffff0000, "GLU", 147.13f},
      {"Glutamine", 0xff00ff00, "GLN", 146.15f},     {"Arginine", 0xffffff00, "ARG", 174.20f},
      {"Histidine", 0xff0000ff, "HIS", 155.16f},     {"Lysine", 0xffff00ff, "LYS", 146.19f},
      {"Proline", 0xff00c0ff, "PRO", 115.13f}};
  for (const P& p : peptides) add(rec(p.n, p.c, p.code, p.w));
  add(rec("Null Structure", 0xff00dd00));
  add(rec("Helix", 0xff0000dd));
  add(rec("Beta Sheet", 0xffdd0000));
  add(rec("Turn", 0xff00dddd));
  static const std::uint32_t chains[27] = {
      0xff000000, 0xff0000dd, 0xffdd0000, 0xff00dddd, 0xffdd00dd, 0xffdddd00, 0xff00dd00, 0xff888888, 0xffbbbbff,
      0xffffbbbb, 0xffbbffff, 0xffffbbff, 0xffffffbb, 0xffbbffbb, 0xffffffff, 0xff888800, 0xff008888, 0xff880000,
      0xff008800, 0xff000088, 0xff880088, 0xff000000, 0xff666622, 0xff226666, 0xff662222, 0xff226622, 0xff222266};
  add(rec("Unknown Chain", chains[0]));
  // Runs from "A Chain" at k = 1 to "Z Chain" at k = 26. The string lives for one pass only, which
  // is enough because rec copies the text.
  for (int k = 1; k < 27; ++k) {
    const std::string n = std::string(1, static_cast<char>('A' + k - 1)) + " Chain";
    add(rec(n.c_str(), chains[k]));
  }
  add(rec("Main", 0xff424200));
  add(rec("Build", 0xff000000));
  add(rec("MDBBrowser", 0xffffffff));
  add(rec("DBBrowser", 0xff000000));
  const Material m[7] = {{0.25f, 0.6f, 0.35f, 0, 127, 1},   {0.05f, 0.6f, 0.35f, 0, 127, 0.5f},
                         {0.05f, 0.6f, 0.35f, 0, 127, 0.5f}, {0.05f, 1.0f, 0.3f, 0, 127, 0.5f},
                         {0.05f, 0.6f, 0.35f, 0, 127, 0.5f}, {0.25f, 0.6f, 0.35f, 0, 60, 1},
                         {0.25f, 0.6f, 0.35f, 0, 60, 1}};
  std::memcpy(s.materials, m, sizeof m);
}

// The tests run in order and the first match wins, so single elements must come before the ranges
// that contain them. What no test catches, from 81 upwards, gets the last colour.
std::uint32_t elementColor(int z) {
  auto in = [&](int a, int b) { return z >= a && z <= b; };
  if (z == 0) return 0xff00ffff;
  if (z == 1) return 0xffffffff;
  if (z == 2 || z == 10 || z == 18 || z == 31 || z == 33 || z == 34 || z == 36) return 0xff003bff;
  if (z == 3) return 0xff0077ff;
  if (z == 4 || z == 9 || in(21, 30) || in(39, 48) || z == 57 || in(72, 80)) return 0xff00ff00;
  if (z == 5 || z == 15) return 0xff00b3ff;
  if (z == 6) return 0xff646464;
  if (z == 7) return 0xffc88c8c;
  if (z == 8) return 0xff2323e6;
  if (z == 11) return 0xff00fffc;
  if (z == 12) return 0xffff0047;
  if (z == 13) return 0xfffc00ff;
  if (z == 14) return 0xff7d7d7d;
  if (z == 16) return 0xffd1ff00;
  if (z == 17) return 0xff1ff01f;  // green: the orange of old read as bromine beside it
  if (z == 19 || z == 20 || z == 37 || z == 38 || z == 55 || z == 56) return 0xff0000ff;
  if (z == 32) return 0xff969696;
  if (z == 35) return 0xff004bff;
  // Has to precede the next line, whose range 51 to 54 includes 53.
  if (z == 53) return 0xff940094;  // violet, as iodine is drawn elsewhere; orange read as bromine
  if (z == 49 || in(51, 54)) return 0xff0095ff;
  if (z == 50) return 0xffafafaf;
  if (in(58, 71)) return 0xffff00b3;
  return 0xffff0005;  // thallium to lawrencium
}

// Element names as the colour keys spell them.
const char* colourName(int z) {
  // These spellings replace those of elementNames, and as record names they also serve as
  // preference keys.
  if (z == 13) return "Aluminum";
  if (z == 55) return "Cesium";
  return elementNames[z];
}

struct AtomInit {
  AtomInit() {
    const ElementEntry* e = elementLUT();
    for (int z = 0; z < 104; ++z) {
      atomLUT[z] = rec(colourName(z), elementColor(z), z == 0 ? "?" : e[z].symbol, e[z].weight);
      if (z == 82) atomLUT[z].defaultColor = 0xffff000f;
    }
    builtIn(colorSettings);
  }
};
// Must stay below the definitions of colorSettings and atomLUT: globals in one source file are
// initialised in order of definition, and this constructor writes to both. Static initialisers in
// other source files can't rely on the tables being filled yet.
const AtomInit gAtomInit;

}  // namespace

// A missing key is written at once with the record's current colour, so reading also seeds the
// preferences. Text that doesn't start with a hex number reads as 0, which clears the top byte
// too.
void GetColorPref(QVRGBColor& c) {
  const auto s = qv::prefs::getString(qv::prefs::kAppDomain, c.name);
  if (s) {
    c.color = static_cast<std::uint32_t>(std::strtoul(s->substr(0, 19).c_str(), nullptr, 16));
  } else {
    SetColorPref(c);
  }
}

// Written as bare hex without a prefix, such as "ff555555", the base in which GetColorPref reads
// it back.
void SetColorPref(const QVRGBColor& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(c.color));
  qv::prefs::setValue(qv::prefs::kAppDomain, c.name, qv::prefs::Value(std::string(buf)));
}

// Only colorSettings is reset first. An atom colour without a stored value therefore keeps what
// atomLUT holds in memory, and that is what gets stored.
void getColors() {
  builtIn(colorSettings);
  for (int i : {0, 1, 2, 3, 4, 5, 7, 9, 6, 8}) GetColorPref(colorSettings.view[i]);
  for (QVRGBColor& c : colorSettings.array) GetColorPref(c);
  for (QVRGBColor& c : atomLUT) GetColorPref(c);
  qv::prefs::synchronize(qv::prefs::kAppDomain);
}

void setColors() {
  for (int i : {0, 1, 2, 3, 4, 5, 9, 6, 8}) SetColorPref(colorSettings.view[i]);
  // Record 7, Valence, is left out of the loop above: it is written only when copyValue finds
  // nothing, so an existing stored value wins over the one in memory.
  if (!qv::prefs::copyValue(qv::prefs::kAppDomain, colorSettings.view[7].name)) SetColorPref(colorSettings.view[7]);
  for (const QVRGBColor& c : colorSettings.array) SetColorPref(c);
  for (const QVRGBColor& c : atomLUT) SetColorPref(c);
  qv::prefs::synchronize(qv::prefs::kAppDomain);
}

}  // namespace qv::appcore
