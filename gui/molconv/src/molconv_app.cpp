// The converter behind qv_molconv IN [OUT]: reads a structure file through our readers and writes
// it through our writers; --dump prints the canonical dump of every molecule read, --smiles our
// SMILES, --sheet a list's spreadsheet with its rules evaluated. Headless: questions get the
// answers a user converting files wants (add missing bonds, write untyped atoms as dummies).
// Molecule files (".qmol") and package folders are read and written as documents: their job
// line (--keywords sets it), results and kept sections go with them; exchange files (".qxf")
// and compound documents of the other edition (".quorvel") carry a whole list.
#include "qv/molconv/molconv_app.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qv/builder/minimizer.h"
#include "qv/documents/collection.h"
#include "qv/documents/compound_doc.h"
#include "qv/documents/exchange.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/package.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/smiles.h"
#include "qv/formats/structure_text.h"
#include "qv/keywords/keyword_words.h"
#include "qv/sheet/list_sheet.h"
#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

using qv::documents::CollectionItem;
using qv::documents::DocHost;
using qv::documents::kBareDeck;
using qv::documents::kErrEmptySection;
using qv::documents::kErrExists;
using qv::documents::kErrLocked;
using qv::documents::kErrMissing;
using qv::documents::kErrNoPath;
using qv::documents::kErrNullText;
using qv::documents::kKindQmol;
using qv::documents::ListDoc;
using qv::documents::MakeListName;
using qv::documents::MolDoc;
using qv::documents::UnopenedMessage;
using qv::formats::CSmilesWriter;
using qv::formats::CStream;
using qv::formats::DetermineFileType;
using qv::formats::DumpMolecule;
using qv::formats::FourCC;
using qv::formats::kErrBadParam;
using qv::formats::MoleculeWriter;
using qv::formats::MolList;
using qv::formats::OutputKind;
using qv::formats::ReadStructure;
using qv::formats::SaveStructure;
using qv::formats::SetMoleculeName;
using qv::formats::StatusText;
using qv::molecule::MoleculeRecord;

using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

namespace qv::molconv {

namespace {
// The converter's alerts and questions go to stderr; a question takes its default button, but a
// PDB's missing bonds are added.
class ConverterHost final : public qv::molecule::Alerts, public DocHost {
 public:
  void alert(const char* text, int, int) override { std::fprintf(stderr, "qv_molconv: %s\n", text); }
  void alert(const std::string& message, const std::string& informative, int) override {
    std::fprintf(stderr, "qv_molconv: %s %s\n", message.c_str(), informative.c_str());
  }
  int question(const char* text, const char*, const char* defaultButton, const char* other) override {
    const bool add = other && std::strcmp(other, "Add Bonds") == 0;
    std::fprintf(stderr, "qv_molconv: %s [%s]\n", text, add ? other : defaultButton);
    return add ? 3 : 1;
  }
};

// A structure file has no charge line: a job's charge is what its atoms' formal charges add up to
// (a cation's SD record makes a job of charge +1, not a neutral radical). A sum that is not a whole
// number leaves the charge as it was.
void chargeFromFormalCharges(MolDoc& doc) {
  const MoleculeRecord* m = doc.molecule();
  const qv::molecule::StructureRecord* s = m ? m->mainStructure : nullptr;
  if (!s) return;
  qv::molecule::CFraction sum{0, 1};
  for (int i = 0; i < s->centerCount; ++i)
    if (qv::molecule::CenterHasFormalCharge(s->centers[i])) sum += qv::molecule::GetCenterFormalCharge(s->centers[i]);
  if (sum.denominator == 1) doc.setup.charge = sum.numerator;
}

// The words of a --properties text that are no property option (those the property input ignores,
// NOSYMTRY, PRINTLEV and NOMOVE, pass).
std::vector<std::string> unknownPropertyWords(const std::string& text) {
  std::vector<std::string> unknown;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
    const size_t end = text.find_first_of(" \t\r\n", at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "C" || upper.rfind("NOSYMTRY", 0) == 0 || upper.rfind("PRINTLEV", 0) == 0 ||
        upper.rfind("NOMOVE", 0) == 0 || qv::keywords::IsProp(upper.c_str()))
      continue;
    unknown.push_back(word);
  }
  return unknown;
}

// The property words given on the command line with the molecule's isotopes as the property
// input carries them (WT=atom~mass): a property input read replaces the isotopes with its own.
std::string withIsotopes(const MoleculeRecord* m, const std::string& words) {
  std::string text = words;
  const qv::molecule::StructureRecord* s = m ? m->mainStructure : nullptr;
  for (int i = 0; s && i < s->centerCount; ++i) {
    const qv::molecule::CenterRecord* a = s->centers[i];
    if (a->atomicNumber > 0 && a->massNumber != qv::molecule::defaultMassNumber(a->atomicNumber))
      text += " WT=" + std::to_string(i + 1) + "~" + std::to_string(a->massNumber);
  }
  return text;
}

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

constexpr const char* kUsage =
    "Usage: qv_molconv [--dump] [--smiles] [--sheet] [--in KIND] [--out KIND] [--keywords LINE] "
    "[--properties WORDS] [--minimise]\n"
    "                  [--add-surface REQUEST] [--surfaces] [--iso V] IN [OUT]\n"
    "  KIND is a four-character kind (sdf, xyz, pdb, Syb2, Sybl, Smil, Qmol, Qani, Qlst, Qstp, QINP for a "
    "package\n"
    "  folder); by default from the names. --keywords sets the job line of every molecule saved, "
    "--properties\n"
    "  its property input (for example \"ELCHARGE THERMO NBO\"). Written as a list (.qlst, .qxf, .qcol, "
    ".quorvel),\n"
    "  every record of a multi-record file (SD, multi-model PDB, ...) becomes a molecule of the list.\n"
    "  --sheet prints the list's spreadsheet, its rules evaluated, tab-separated as its export writes it.\n"
    "  --add-surface adds a pending surface request (\"surface=density property=potential value=0.002\n"
    "  resolution=Medium\") to the first molecule, as the add-surface dialog does (written to .qmol, QINP,\n"
    "  .qlst and .quorvel; other outputs are refused); --surfaces lists the\n"
    "  molecule's surfaces: label, request, status, strips, vertices, area, volume and value range; an\n"
    "  adjustable surface is cut from its grid at its stored iso value, or at V with --iso; a slice shows\n"
    "  its grid and the colour range it is shown with.\n"
    "  --minimise minimises every molecule read with MMFF94 as the application does (a SMILES file as\n"
    "  the application's auto-optimize does, any other as its Minimize command).\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Outputs that hold a whole list of molecule documents.
bool isListOutput(const std::string& out, std::uint32_t kind) {
  if (kind == FourCC("Qlst") || kind == FourCC("Qani") || kind == FourCC("Qstp") || kind == FourCC("PCss")) return true;
  if (kind != 0) return false;
  return endsWith(out, ".qlst") || endsWith(out, ".qxf") || endsWith(out, ".qcol") || endsWith(out, ".quorvel");
}

bool isDocument(const std::string& path, std::uint32_t kind) {
  struct stat st;
  if (kind == FourCC("Qmol") || kind == FourCC("QINP")) return true;
  if (kind != 0) return false;
  return endsWith(path, ".qmol") || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || endsWith(path, "/input");
}

// A copy of the molecule through its structure text, for writers that take a list of their own.
bool copyInto(MolList& list, MoleculeRecord* m) {
  QVStringBuf* buf = nullptr;
  if (NewQVString(&buf) || SaveStructure(&buf, m->mainStructure, 1)) return false;
  MoleculeRecord* c = list.Add();
  int bonds = 0;
  const bool ok = c && ReadStructure(GetQVStringBuffer(buf), c->mainStructure, &bonds) == 0;
  DisposeQVString(&buf);
  if (ok) SetMoleculeName(c, m->name);
  return ok;
}

// A failed status in words: the document layer's own codes, else the readers' and writers'.
const char* reason(int status) {
  static std::string text;
  text = qv::documents::DocumentStatusText(status);
  return text.c_str();
}

// A slice: its grid and the colour range it is shown with (PVAL=, else its volume's extremes),
// switched on for that and off again when it was hidden.
void listSlice(MolDoc& doc, qv::surfaces::Entity& e) {
  qv::surfaces::Slice* slice = e.hosts.empty() ? nullptr : e.hosts[0].slice;
  const int shown = e.displayState, mapped = e.mapState;
  bool changed = false;
  if (slice && shown == 0 && LoadSurfaceEntity(doc, e, &changed) == 0) (void)qv::surfaces::showSlice(e);
  if (slice && slice->grid.complete()) {
    const qv::surfaces::SliceGrid& g = slice->grid;
    std::printf("\tslice %d %d %d\trange %.4f %.4f\n", g.columns, g.rows, g.layers, double(g.rangeLow),
                double(g.rangeHigh));
  } else {
    std::printf("\tno data\n");
  }
  if (slice && shown == 0) {
    qv::surfaces::releaseSlice(*slice);
    e.displayState = shown, e.mapState = mapped;
  }
}

// One line a surface entity: its data are loaded for the counts when they are available.
void listSurfaces(MolDoc& doc, const float* iso) {
  for (auto& e : doc.surfaces.entities) {
    const qv::surfaces::Host* h = e->hosts.empty() ? nullptr : &e->hosts[0];
    std::printf("%s\t%s\t%s", e->label.c_str(), h ? h->request.c_str() : "", qv::surfaces::statusWord(e->status()));
    qv::surfaces::Surface* s = e->firstSurface();
    const bool wasShown = e->displayState == 1;
    bool changed = false;
    if (e->kind == qv::surfaces::kSlice) {
      listSlice(doc, *e);
      continue;
    }
    if (s && e->displayState >= 0 && !s->hasMesh()) (void)LoadSurfaceEntity(doc, *e, &changed);
    const bool adjustable = s && e->kind == qv::surfaces::kAdjustableSurface && s->surfaceGrid;
    if (adjustable && iso) qv::surfaces::makeIsoSurface(*e, *iso, doc.surfaces.centre);
    if (adjustable) std::printf("\tiso %.4f", double(s->isoValue));
    if (s && s->hasMesh()) {
      double area = 0, volume = 0;
      qv::surfaces::areaAndVolume(*s, area, volume);
      if (!wasShown) qv::surfaces::prepareShown(*e);
      std::printf("\tstrips %zu %zu\tvertices %zu %zu\tarea %.4f\tvolume %.4f", s->mesh[0].stripLengths.size(),
                  s->mesh[1].stripLengths.size(), s->mesh[0].vertices.size(), s->mesh[1].vertices.size(), area, volume);
      if (!s->values.empty()) std::printf("\trange %.4f %.4f", double(s->rangeLow), double(s->rangeHigh));
    } else {
      std::printf("\tno data");
    }
    std::printf("\n");
  }
}

// Outputs written by the structure writers (neither a list nor a molecule document).
bool isStructureOutput(const std::string& out, std::uint32_t kind) {
  if (out.empty() || isListOutput(out, kind)) return false;
  if (kind == FourCC("Qmol") || kind == FourCC("QINP")) return false;
  return !(kind == 0 && endsWith(out, ".qmol"));
}

// Outputs that keep a pending surface request: molecule files, packages, list packages and
// compound documents. Structure files have no place for it, and exchange files (collections too)
// carry only computed surfaces.
bool holdsSurfaceRequests(const std::string& out, std::uint32_t kind) {
  if (kind == FourCC("Qmol") || kind == FourCC("QINP") || kind == FourCC("Qlst") || kind == FourCC("PCss")) return true;
  if (kind != 0) return false;
  return endsWith(out, ".qmol") || endsWith(out, ".qlst") || endsWith(out, ".quorvel");
}

// The molecules after the first that a single-molecule output kind did not take.
void sayLeftOut(int leftOut) {
  if (leftOut > 0)
    std::fprintf(stderr, "qv_molconv: the output format holds one molecule: the first was written, %d more %s left out\n",
                 leftOut, leftOut == 1 ? "was" : "were");
}

// Nothing to write, or a structure file whose kind is written record by record.
bool streamsTo(const std::string& out, std::uint32_t kind) {
  if (out.empty()) return true;
  return isStructureOutput(out, kind) && MoleculeWriter(OutputKind(out, kind)).Streams();
}

// Minimises molecules as the application does; a molecule the force field cannot take is kept as
// read, said on stderr, and makes the run end with status 1.
class Minimiser {
 public:
  Minimiser(bool on, bool smilesInput)
      : on_(on), keywords_(smilesInput ? qv::builder::kSmilesMinimizeKeywords : qv::builder::kMinimizeKeywords) {
    if (on) findParameters();
  }
  void operator()(MoleculeRecord* m) {
    if (!on_ || !m || !m->mainStructure || m->mainStructure->centerCount == 0) return;
    std::string why;
    if (minimizer_.MinimizeNow(m, keywords_, &why) != 0) {
      ++failed_;
      std::fprintf(stderr, "qv_molconv: \"%s\" was not minimised and is written as read: %s\n", m->name ? m->name : "",
                   why.c_str());
    }
  }
  int failed() const { return failed_; }

 private:
  // The parameter files of the installation (or build tree) this program belongs to.
  static void findParameters() {
    if (std::getenv("QUOR_EXEC")) return;
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    if (char* slash = std::strrchr(path, '/')) *slash = '\0';
    for (const char* support : {"/../SharedSupport", "/../root/SharedSupport"}) {
      const std::string dir = std::string(path) + support;
      struct stat st;
      if (::stat((dir + "/params").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        setenv("QUOR_EXEC", dir.c_str(), 1);
        return;
      }
    }
  }
  bool on_;
  const char* keywords_;
  qv::builder::Minimizer minimizer_;  // one force field for every molecule of the run
  int failed_ = 0;
};

// A writer's status with what it said of the molecule it refused.
std::string writeReason(int status, const CStream& written) {
  return StatusText(status) + (written.Problem().empty() ? "" : " (" + written.Problem() + ")");
}

// A structure file converted as it is read: each record is printed and written, then dropped,
// so that a file of many records costs one record at a time, whatever their count.
int convertRecordByRecord(const std::string& in, std::uint32_t inKind, const std::string& out,
                          std::uint32_t outKind, bool dump, bool smiles, Minimiser& minimise,
                          const qv::molecule::ModelServices& services) {
  const std::uint32_t kind = out.empty() ? 0 : OutputKind(out, outKind);
  MoleculeWriter writer(kind);
  CStream written;
  CSmilesWriter smilesWriter;
  std::string smilesText;  // printed after the dumps when both are asked for
  int status = 0;
  MolList list;
  list.SetAlerts(services.alerts);
  auto take = [&](MoleculeRecord* m) {
    m->services = &services;  // the writers' questions come to the converter
    minimise(m);
    if (dump) std::fputs(DumpMolecule(m).c_str(), stdout);
    if (smiles) {
      const std::string line = smilesWriter.PutToSmiles(m) + "\n";
      if (dump)
        smilesText += line;
      else
        std::fputs(line.c_str(), stdout);
    }
    return out.empty() ? 0 : (status = writer.Write(written, m));
  };
  list.SetSink([&](MoleculeRecord* m, std::vector<qv::formats::SDItem>&) { return take(m); });
  std::string message;
  if (ReadMoleculeFile(in, inKind, list, message) != 0) {
    if (status != 0) message = "\"" + out + "\" could not be written: " + writeReason(status, written) + ".";
    std::fprintf(stderr, "qv_molconv: %s\n", message.c_str());
    return 1;
  }
  // Readers that do not stream leave their molecules in the list.
  for (int i = 0; i < list.Count(); ++i)
    if (take(list[i]) != 0) break;
  std::fputs(smilesText.c_str(), stdout);
  if (!out.empty()) {
    if (status == 0 && writer.Written() == 0) status = kErrBadParam;
    if (status == 0) status = written.CommitToFile(out);
    if (status != 0) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be written: %s.\n", out.c_str(), writeReason(status, written).c_str());
      return 1;
    }
    if (writer.Dropped())
      std::fprintf(stderr, "qv_molconv: %d items the output format cannot carry were left out\n", writer.Dropped());
    sayLeftOut(writer.LeftOut());
  }
  return minimise.failed() ? 1 : 0;
}

// Each line of a message as this program's own.
std::string prefixed(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    out += "qv_molconv: " + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return out;
}

std::uint32_t kindArg(const char* s) {
  char k[5] = "    ";
  for (int i = 0; i < 4 && s[i]; ++i) k[i] = s[i];
  return FourCC(k);
}

// What the command line asks for.
struct Request {
  bool dump = false, smiles = false, sheet = false;
  std::uint32_t inKind = 0, outKind = 0;
  std::string in, out, keywords, properties;
  bool haveKeywords = false, haveProperties = false, listing = false, haveIso = false, minimise = false;
  float iso = 0;
  std::vector<std::string> addSurfaces;
};

// The request, or the status to end with (help, a usage error).
std::optional<int> parseRequest(int argc, char** argv, Request& request) {
  bool &dump = request.dump, &smiles = request.smiles, &sheet = request.sheet;
  std::uint32_t &inKind = request.inKind, &outKind = request.outKind;
  std::string &in = request.in, &out = request.out, &keywords = request.keywords, &properties = request.properties;
  bool &haveKeywords = request.haveKeywords, &haveProperties = request.haveProperties, &listing = request.listing,
       &haveIso = request.haveIso, &minimise = request.minimise;
  float& iso = request.iso;
  std::vector<std::string>& addSurfaces = request.addSurfaces;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0) dump = true;
    else if (std::strcmp(argv[i], "--properties") == 0 && i + 1 < argc) properties = argv[++i], haveProperties = true;
    else if (std::strcmp(argv[i], "--smiles") == 0) smiles = true;
    else if (std::strcmp(argv[i], "--sheet") == 0) sheet = true;
    else if (std::strcmp(argv[i], "--in") == 0 && i + 1 < argc) inKind = kindArg(argv[++i]);
    else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) outKind = kindArg(argv[++i]);
    else if (std::strcmp(argv[i], "--keywords") == 0 && i + 1 < argc) keywords = argv[++i], haveKeywords = true;
    else if (std::strcmp(argv[i], "--add-surface") == 0 && i + 1 < argc) addSurfaces.push_back(argv[++i]);
    else if (std::strcmp(argv[i], "--surfaces") == 0) listing = true;
    else if (std::strcmp(argv[i], "--minimise") == 0) minimise = true;
    else if (std::strcmp(argv[i], "--iso") == 0 && i + 1 < argc) iso = std::strtof(argv[++i], nullptr), haveIso = true;
    else if (argv[i][0] == '-' && argv[i][1]) return usage();
    else if (in.empty()) in = argv[i];
    else if (out.empty()) out = argv[i];
    else return usage();
  }
  if (in.empty() || (!dump && !smiles && !sheet && !listing && out.empty())) return usage();
  if (!addSurfaces.empty() && !out.empty() && !holdsSurfaceRequests(out, outKind)) {
    std::fprintf(stderr,
                 "qv_molconv: \"%s\" cannot hold a surface request; write a molecule file (.qmol), a package "
                 "(--out QINP), a list (.qlst) or a compound document (.quorvel).\n",
                 out.c_str());
    return 1;
  }
  // A word the property program does not know would be dropped from the property input without a
  // word: refused here, before any file is written.
  if (haveProperties)
    for (const std::string& word : unknownPropertyWords(properties)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" is not a property option.\n", word.c_str());
      return 1;
    }
  return std::nullopt;
}

// Reads the input into docs (partial: a list read without some of its molecules), or ends with a
// status; a structure file streamed to a structure file is converted here, record by record.
std::optional<int> readDocuments(const Request& request, ConverterHost& host, const qv::molecule::ModelServices& services,
                                 Minimiser& minimiser, ListDoc& docs, bool& partial) {
  const std::string &in = request.in, &out = request.out;
  const std::uint32_t inKind = request.inKind, outKind = request.outKind;
  const bool dump = request.dump, smiles = request.smiles, sheet = request.sheet, listing = request.listing;
  const std::vector<std::string>& addSurfaces = request.addSurfaces;
  std::string message;
  std::string inDir = in;
  while (inDir.size() > 1 && inDir.back() == '/') inDir.pop_back();
  if (inKind == FourCC("Qlst") || (inKind == 0 && endsWith(inDir, ".qlst"))) {
    if (int r = OpenListContainer(docs, inDir)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be read as a list (%s).\n", in.c_str(), reason(r));
      std::fputs(prefixed(UnopenedMessage(docs)).c_str(), stderr);
      return 1;
    }
    // The molecules that opened are converted; the run fails all the same, for what it left out.
    std::fputs(prefixed(UnopenedMessage(docs)).c_str(), stderr);
    partial = !docs.unopened.empty();
  } else if (inKind == FourCC("Qstp") || (inKind == 0 && endsWith(in, ".qcol"))) {
    std::vector<CollectionItem> items;
    if (int r = OpenCollectionContainer(in, items, false, &host, &host); r != 0 || items.empty()) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be read as a collection (%s).\n", in.c_str(),
                   r ? reason(r) : "it holds no list");
      return 1;
    }
    docs.name = items[0].list->name;
    for (CollectionItem& it : items)
      for (auto& d : it.list->molecules) docs.molecules.push_back(std::move(d));
  } else if (inKind == FourCC("Qani") || (inKind == 0 && endsWith(in, ".qxf"))) {
    if (int r = ReadExchangeFile(in, docs)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be read as an exchange file (%s).\n", in.c_str(), reason(r));
      return 1;
    }
  } else if (inKind == FourCC("PCss") || (inKind == 0 && endsWith(in, ".quorvel"))) {
    if (int r = ReadStructuredStorageFile(docs, in)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be read as a compound document (%s).\n", in.c_str(), reason(r));
      return 1;
    }
  } else if (isDocument(in, inKind)) {
    MolDoc& doc = *docs.Add();
    const int r = OpenMolDoc(doc, in);
    if (r != 0 && !(r == kBareDeck && doc.deckStatus == 0)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be read as a molecule document (%s).\n", in.c_str(), reason(r));
      return 1;
    }
  } else if (!sheet && !listing && addSurfaces.empty() && streamsTo(out, outKind)) {
    return convertRecordByRecord(in, inKind, out, outKind, dump, smiles, minimiser, services);
  } else {
    MolDoc& doc = *docs.Add();
    doc.list.DropLast();
    // Molecules saved as documents are what jobs run on: a drawing becomes a molecule in 3D.
    const bool forJobs = !out.empty() && !isStructureOutput(out, outKind);
    if (ReadMoleculeFile(in, inKind, doc.list, message, forJobs) != 0) {
      std::fprintf(stderr, "qv_molconv: %s\n", message.c_str());
      return 1;
    }
    if (doc.list.Count() && doc.list[0]->name) doc.title = doc.list[0]->name;
    // Written as a list, every record read is a molecule of its own, not a frame of the first.
    // Taken from the end, each record is dropped once copied: never two copies of the file.
    if (const int n = doc.list.Count(); n > 1 && !out.empty() && isListOutput(out, outKind)) {
      std::vector<std::unique_ptr<MolDoc>> taken;
      for (int i = n - 1; i >= 1; --i) {
        auto d = std::make_unique<MolDoc>();
        d->host = &host;
        d->list.SetAlerts(&host);
        d->list.DropLast();
        if (!copyInto(d->list, doc.list[i])) {
          std::fprintf(stderr, "qv_molconv: record %d of \"%s\" could not be taken into the list\n", i + 1, in.c_str());
          return 1;
        }
        if (d->list[0]->name) d->title = d->list[0]->name;
        taken.push_back(std::move(d));
        doc.list.DropLast();
      }
      for (auto it = taken.rbegin(); it != taken.rend(); ++it) docs.molecules.push_back(std::move(*it));
      if (docs.name.empty()) docs.name = MakeListName(in);
    }
    for (auto& d : docs.molecules) chargeFromFormalCharges(*d);
  }
  return std::nullopt;
}

// Writes what the output names; 0, or 1 with the reason said.
int writeOutput(const Request& request, ListDoc& docs, MolDoc& doc, const MolList& list) {
  const std::string &in = request.in, &out = request.out;
  const std::uint32_t outKind = request.outKind;
  std::string message;
  if (!out.empty() && (outKind == FourCC("Qmol") || (outKind == 0 && endsWith(out, ".qmol")))) {
    doc.savePath = out;
    if (int r = SaveMacQuorvelFile(doc)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be saved (%s).\n", out.c_str(), reason(r));
      return 1;
    }
  } else if (!out.empty() && (outKind == FourCC("Qani") || (outKind == 0 && endsWith(out, ".qxf")))) {
    if (docs.name.empty()) docs.name = MakeListName(in);
    if (int r = SaveExchangeContainer(docs, out)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be saved (%s).\n", out.c_str(), reason(r));
      return 1;
    }
  } else if (!out.empty() && (outKind == FourCC("PCss") || (outKind == 0 && endsWith(out, ".quorvel")))) {
    if (int r = PCQuorvelExport(out, docs)) {
      std::fprintf(stderr, "qv_molconv: \"%s\" could not be exported (%s).\n", out.c_str(), reason(r));
      return 1;
    }
  } else if (!out.empty() && (outKind == FourCC("Qlst") || (outKind == 0 && endsWith(out, ".qlst")))) {
    docs.path = out;
    for (auto& d : docs.molecules) d->savePath.clear(), d->path.clear(), std::memcpy(d->molecule()->kind, kKindQmol, 4);
    if (int r = SaveListContainer(docs)) {
      std::fprintf(stderr, "qv_molconv: the list \"%s\" could not be written (%s).\n", out.c_str(), reason(r));
      return 1;
    }
  } else if (!out.empty() && (outKind == FourCC("Qstp") || (outKind == 0 && endsWith(out, ".qcol")))) {
    std::vector<CollectionItem> items(1);
    items[0].list = std::make_unique<ListDoc>();
    items[0].list->name = docs.name.empty() ? MakeListName(in) : docs.name;
    for (auto& d : docs.molecules) items[0].list->molecules.push_back(std::move(d));
    if (int r = SaveCollectionContainer(out, items)) {
      std::fprintf(stderr, "qv_molconv: the collection \"%s\" could not be written (%s).\n", out.c_str(), reason(r));
      return 1;
    }
  } else if (!out.empty() && outKind == FourCC("QINP")) {
    const size_t slash = out.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : out.substr(0, slash), name = out.substr(slash + 1);
    if (int r = SaveQUORVELMol(doc, name, parent)) {
      std::fprintf(stderr, "qv_molconv: the package \"%s\" could not be written (%s).\n", out.c_str(), reason(r));
      return 1;
    }
  } else if (!out.empty()) {
    int dropped = 0, leftOut = 0;
    if (WriteMoleculeFile(out, outKind, list, message, &dropped, &leftOut) != 0) {
      std::fprintf(stderr, "qv_molconv: %s\n", message.c_str());
      return 1;
    }
    if (dropped) std::fprintf(stderr, "qv_molconv: %d items the output format cannot carry were left out\n", dropped);
    sayLeftOut(leftOut);
  }
  return 0;
}

}  // namespace

int runMolconvProgram(int argc, char** argv) {
  Request request;
  if (const std::optional<int> end = parseRequest(argc, argv, request)) return *end;
  const bool smilesInput = request.inKind == FourCC("Smil") ||
                           (request.inKind == 0 && DetermineFileType(request.in) == FourCC("Smil"));
  Minimiser minimiser(request.minimise, smilesInput);
  ConverterHost host;
  const qv::molecule::ModelServices services{&host, nullptr, nullptr, nullptr};
  ListDoc docs;
  docs.host = &host;
  docs.alerts = &host;
  bool partial = false;  // a list read without some of its molecules
  if (const std::optional<int> end = readDocuments(request, host, services, minimiser, docs, partial)) return *end;
  for (auto& d : docs.molecules)
    for (int i = 0; i < d->list.Count(); ++i) {
      d->list[i]->services = &services;  // the writers' questions come to the converter
      minimiser(d->list[i]);
    }
  // The list's spreadsheet as its export shows it, every rule evaluated.
  if (request.sheet) {
    const std::string text = qv::sheet::sheetForList(docs)->exportText();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "qv_molconv: the sheet could not be written out.\n");
      return 1;
    }
    return partial ? 1 : 0;
  }
  MolDoc& doc = *docs.molecules.front();
  for (auto& d : docs.molecules) {
    if (request.haveKeywords) d->setup.keywords = request.keywords;
    if (request.haveProperties)
      readFEPropin(d->molecule(), d->setup.propin, withIsotopes(d->molecule(), request.properties).c_str());
  }
  for (const std::string& surface : request.addSurfaces)
    if (!AddSurfaceRequest(doc, surface))
      std::fprintf(stderr, "qv_molconv: the molecule has that surface already: %s\n", surface.c_str());
  if (request.listing) listSurfaces(doc, request.haveIso ? &request.iso : nullptr);
  // Every molecule read, in order (copied only for what prints or writes them).
  MolList copies;
  const bool single = docs.molecules.size() == 1;
  if (!single && (request.dump || request.smiles || isStructureOutput(request.out, request.outKind)))
    for (auto& d : docs.molecules)
      if (d->molecule()->mainStructure->centerCount) copyInto(copies, d->molecule());
  const MolList& list = single ? doc.list : copies;
  if (request.dump)
    for (int i = 0; i < list.Count(); ++i) std::fputs(DumpMolecule(list[i]).c_str(), stdout);
  if (request.smiles) {
    CSmilesWriter w;
    for (int i = 0; i < list.Count(); ++i) std::printf("%s\n", w.PutToSmiles(list[i]).c_str());
  }
  if (const int written = writeOutput(request, docs, doc, list)) return written;
  return minimiser.failed() || partial ? 1 : 0;
}

}  // namespace qv::molconv
