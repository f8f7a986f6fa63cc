/*
 * Recognises the kind of a structure file, by its name first and by its text where the name does
 * not settle it. DetermineFileType looks up the extension and opens the file only when that gives
 * no kind; DetermineTypeByContent then looks for marker words in the lines. Both return 0 for an
 * unknown kind. The content check leaves the stream where it stopped, so a caller must rewind
 * before reading.
 */
#include "qv/formats/filetype.h"

#include <cstdlib>
#include <strings.h>

#include "qv/formats/text.h"

namespace qv::formats {
namespace {

struct ExtRow {
  const char* ext;
  std::uint32_t kind;  // 0: the content decides
};
// Extensions without a content marker (SMILES, MacroModel) are recognised by name alone.
const ExtRow kExtensions[] = {
    {"qlst", FourCC("Qlst")}, {"qmol", FourCC("Qmol")}, {"qxf", FourCC("Qani")},    {"skc", FourCC("skc ")},
    {"tgf", FourCC("tgf ")},  {"sdf", FourCC("sdf ")},  {"sd", FourCC("sdf ")},     {"quorvel", FourCC("PCss")},
    {"qvinput", FourCC("PCin")}, {"zedudoz", FourCC("Dizo")}, {"smiles", FourCC("Smil")}, {"smi", FourCC("Smil")},
    {"can", FourCC("Smil")},  {"xyz", FourCC("xyz ")},  {"pdb", FourCC("pdb ")},    {"ent", FourCC("pdb ")},
    {"mol2", FourCC("Syb2")}, {"ml2", FourCC("Syb2")},  {"mmd", FourCC("Macr")},    {"mmod", FourCC("Macr")},
    {"mol", 0}};

// Expects upper-case text and matches anywhere in the line. HF or MP2 needs a basis set beside it:
// "HF 3-21G" passes, "HF" alone does not.
bool isKeywordLine(const std::string& u) {
  auto has = [&](const char* t) { return u.find(t) != std::string::npos; };
  if ((has("HF") || has("MP2")) &&
      (has("STO-3G") || has("3-21G") || has("6-31G*") || has("6-31G**") || has("6-311G**")))
    return true;
  if (has("DFT") && has("DN")) return true;
  for (const char* k : {"MNDO", "AM1", "PM3", "SYBYL", "MERCK", "MMFF", "MM2", "MM3", "ALLINGER"})
    if (has(k)) return true;
  return false;
}

}  // namespace

// The highest byte comes first. Padding blanks stay, so "sdf " keeps four characters.
std::string FourCCText(std::uint32_t k) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((k >> (24 - 8 * i)) & 0xFF);
  return s;
}

std::uint32_t DetermineTypeByContent(CStream& st) {
  st.Rewind();
  std::string first;
  if (st.ReadString(first) == 0) return 0;
  if (StartsWithNoCase(first, "Qani")) return FourCC("Qani");
  if (StartsWithNoCase(first, "Qstp")) return FourCC("Qstp");
  const std::string u = Upper(first);
  std::uint32_t kind = 0;
  if (u.rfind("INPUT=", 0) == 0) kind = FourCC("Qmol");
  else if (u.rfind("MULTIPLE=", 0) == 0) kind = FourCC("Qlst");
  else if (u.rfind("HEADER", 0) == 0 || u.rfind("COMPND", 0) == 0) kind = FourCC("pdb ");
  else if (u.find("MOL ") != std::string::npos) {
    // The line must start with a positive number: "12 MOL BENZENE" reads as 12 and is taken as
    // Sybyl mol.
    if (std::strtol(u.c_str(), nullptr, 10) > 0) kind = FourCC("Sybl");
    else return 0;
  } else if (u.find("MACROMODEL") != std::string::npos) kind = FourCC("Macr");
  else if (isKeywordLine(u)) kind = FourCC("QINP");
  // A keyword line is weak evidence, since a title may contain such a word. QINP is therefore held
  // back while the scan below looks for a firmer marker.
  if (kind != 0 && kind != FourCC("QINP")) return kind;
  // The first line is scanned in upper case, the later ones as they stand in the file.
  std::string line = u;
  for (int n = 1;; ++n) {
    if (n > 1) {
      const int r = st.ReadString(line);
      if (r == 0) break;
      if (r < 0) continue;
    }
    if (line.find("@<TRIPOS>MOLECULE") != std::string::npos) return FourCC("Syb2");
    // The counts line of a mol block, which carries the version, is its fourth line.
    if (n == 4 && (line.find("V2000") != std::string::npos || line.find("V3000") != std::string::npos))
      return FourCC("sdf ");
    // Catches PDB text that opens with some other record. The names must start the line.
    if (line.rfind("HEADER", 0) == 0 || line.rfind("CONECT", 0) == 0 || line.rfind("HETATM", 0) == 0 ||
        line.rfind("ATOM ", 0) == 0)
      return FourCC("pdb ");
    if (line.rfind("ENDCART", 0) == 0) return FourCC("QINP");
  }
  return kind;
}

std::uint32_t DetermineFileType(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of('.');
  bool byContent = false;
  // A leading dot starts no extension, so ".xyz" is judged by its content.
  if (dot != std::string::npos && dot > 0) {
    const std::string ext = leaf.substr(dot + 1);
    for (const ExtRow& r : kExtensions)
      if (strcasecmp(r.ext, ext.c_str()) == 0) {
        // Kind 0, as for "mol", is shared by SD and Sybyl text, so the name tests are skipped and
        // the content decides.
        if (r.kind) return r.kind;
        byContent = true;
        break;
      }
  }
  if (!byContent) {
    if (strcasecmp(leaf.c_str(), "_quorveldir") == 0) return FourCC("QLST");
    // Something must precede the ending: "job.output" is TEXT, a file called just "output" is not.
    if (leaf.size() > 6 && strcasecmp(leaf.c_str() + leaf.size() - 6, "output") == 0) return FourCC("TEXT");
  }
  CStream st;
  // A file that cannot be opened gives 0, the same answer as an unknown kind.
  if (st.OpenFile(path) != 0) return 0;
  return DetermineTypeByContent(st);
}

}  // namespace qv::formats
