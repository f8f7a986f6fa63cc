// The molecule document: one molecule with its file, the sections its file carries, its
// calculation set-up and the results read back from its archives. The readers and writers of
// the sectioned molecule file, archives, input decks and package directories work on it.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/formats/molset.h"
#include "qv/formats/propin.h"
#include "qv/formats/stream.h"
#include "qv/molecule/molecule.h"
#include "qv/molfile/molfile.h"
#include "qv/surfaces/entities.h"

namespace qv::documents {

// Kinds of a molecule's source (its MoleculeRecord::kind).
inline constexpr char kKindQmol[5] = "Qmol", kKindPackage[5] = "QINP", kKindCompound[5] = "PCss",
                      kKindExchange[5] = "Qani";

// Statuses besides the formats' ones.
inline constexpr int kErrMissing = -1, kErrNoPath = -37, kErrExists = -48, kErrLocked = -49,
                     kErrEmptySection = 400, kErrNullText = 415, kBareDeck = 1;
// A status of the document readers and writers in words, for a message.
std::string DocumentStatusText(int status);

// The calculation set-up as far as the files carry it.
struct CalcSetup {
  std::string keywords;  // the job line
  int charge = 0, multiplicity = 1;
  formats::PropinSetup propin;
  std::string methodFamily, wavefunction, hessian;
  int jobRetCode = 0;
  std::string retReason;
};

// A cell of the sheet file: a name and a rule text ("=..."), either may be empty.
struct SheetCell {
  std::string name, rule;
};

// Surfaces, volumes and their entities as a compound document's Graphics storage holds them,
// kept as plain records until the surfaces take them over.
struct GraphicData {
  std::string request;  // the request text, without its status word
  int status = 0;       // 3 complete, 2 pending, 1 failed
  bool volume = false;
  std::string stream;   // where the data lie (a stream path of the document), from offset 0
  int64_t length = 0;   // of the stream, when complete
  double isovalue = 0;  // NaN for a surface with data of its own
  std::string data;     // writing: the data in the graphics back end's format (its 60-byte header first)
};
struct GraphicEntity {
  int kind = 1;  // 1 isovalue surface, 2 dependent isosurface, 3 slice
  std::string text;  // surface=/property=/resolution= items, or slice=... for a slice
  std::string label;
  std::vector<int> hosts;  // indices of GraphicData
  bool shown = false, swapped = false, range = false;
  int displayMode = 0, propertyDisplay = -1;
  double rangeMin = 0, rangeMax = 0, isovalue = 0;
  short sliceSettings[4] = {};
  double sliceReal = 0;
  double sliceMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
struct MolGraphics {
  std::vector<GraphicData> data;
  std::vector<GraphicEntity> entities;
  // The document's surfaces were made from these records: from then on the surfaces are what a
  // save writes. A record whose surface, volume or entity is unchanged goes back as it was read:
  // the handles of the records made from data and entities (0 for none), and each entity's
  // description as it was once read.
  bool taken = false;
  std::vector<std::uint64_t> dataHandles, entityHandles;
  std::vector<std::string> entityDescriptions;
};

// ---- questions and progress ------------------------------------------------------------------
// What the document layer asks of the application. A document without one (headless callers)
// takes every question's first button and shows nothing.
class DocHost {
 public:
  virtual ~DocHost() = default;
  // The index of the button chosen (0 the default).
  virtual int ask(const std::string& message, const std::string& informative,
                  const std::vector<std::string>& buttons) {
    (void)message, (void)informative, (void)buttons;
    return 0;
  }
  // kind 0 note, 1 caution, 2 stop.
  virtual void alert(const std::string& message, const std::string& informative, int kind) {
    (void)message, (void)informative, (void)kind;
  }
  // A progress bar: done of total; false when the user cancels.
  virtual bool progress(const std::string& label, long long done, long long total) {
    (void)label, (void)done, (void)total;
    return true;
  }
};
// The host's answer, or the first button (0) without a host.
int ask(DocHost* host, const std::string& message, const std::string& informative,
        const std::vector<std::string>& buttons);
void alert(DocHost* host, const std::string& message, const std::string& informative, int kind);
// True (go on) without a host.
bool progress(DocHost* host, const std::string& label, long long done, long long total);

struct MolDoc {
  MolDoc();
  ~MolDoc();
  MolDoc(const MolDoc&) = delete;
  MolDoc& operator=(const MolDoc&) = delete;

  molecule::MoleculeRecord* molecule() const { return list.Count() ? list[0] : nullptr; }

  formats::MolList list;           // the document's molecule first; foreign readers may add frames
  std::string path;       // the file it was read from ("" for a new document)
  std::string savePath;   // the file to write
  bool readOnly = false;
  molfile::MolSectionRec sectionTable[molfile::kMolSectionCount];
  std::array<std::optional<std::string>, molfile::kMolSectionCount> cachedSections;  // content with its end line
  int archiveState = -99;
  unsigned archiveContents = 0;  // 1 geometry, 2 wave function, 4 Hessian
  int detachedGraphics = 0;
  bool propDataInvalid = false, compDataInvalid = false;
  CalcSetup setup;
  MolResults results;
  // Sections whose readers come with the surfaces and the spreadsheet: kept verbatim (their
  // content through the end line) and written back as they were.
  std::string molState, vibState, cells;
  std::string packageInfo;  // a package's surface requests ("info") as read, written back to packages
  surfaces::SurfaceSet surfaces;  // the molecule's surface entities and their records
  std::string title;  // the INPUT section's title line
  bool createdThisRun = false;
  std::string storagePath;  // a compound document's molecule storage
  std::vector<SheetCell> ruleCells;  // the molecule's own spreadsheet rules
  MolGraphics graphics;
  int deckStatus = 0;  // the read of a bare input deck found by content  // the file was made by this run of the application
  DocHost* host = nullptr;  // where the document's questions, alerts and progress go (not owned)
};

// "Repair All" answered once lasts for the process (process-wide); tests reset it.
void ResetRepairAll();

// ---- archives ------------------------------------------------------------------------------
// The integer in the width characters of text after its first start characters.
int getint(const char* text, int start, int width);
// 0, 415 null text, 404 fewer than three lines, -128 a corrupted archive kept, or a read error.
int readArchive(MolDoc& doc, const char* text, std::string& savedText, int fromDatabase, FILE* file = nullptr);
int loadArchive(MolDoc& doc, FILE* file);
int CorruptedArchiveDialog(MolDoc& doc, const char* reason, const std::string& savedText, FILE* file);
int loadProparc(MolDoc& doc, FILE* file);
// The property records of a property-archive text (the older form first).
int loadProparcText(MolDoc& doc, const std::string& text);

// ---- input decks ---------------------------------------------------------------------------
// 416 (kTextBadCoordinate) for an atom line whose coordinate is not finite; badLine, when given,
// gets that line's number in the text.
int readInput(MolDoc& doc, const char* text, int* badLine = nullptr);
int GetInputFileKeywords(MolDoc& doc, FILE* file, std::string& keywords);

// ---- the property input ----------------------------------------------------------------------
// The property-input section of the molecule file (through the document's section table), or of
// a package's "propin" file, applied to the set-up and isotopes; a missing or empty one is none (0).
int loadPropin(MolDoc& doc, FILE* file);
int loadQUORVELPropin(MolDoc& doc);
// The property keywords of the file's property-input section, each after a blank; population
// analysis once as " POP MULPOP". 400 without a molecule file, 404 for a section with no line.
int GetPropinFileKeywords(MolDoc& doc, FILE* file, std::string& out);
// 0 when the text occurs in the section of the document's molecule file, 401 when not, 400
// without a molecule file, else the read status.
int FindKeywordInSection(MolDoc& doc, int section, const char* text);
// The file's content as a molecule (by the molecule's kind, else by content): 0, kBareDeck for
// a bare input deck found by content, -38, -39, or the reader's error.
int ProcessDataFile(MolDoc& doc, FILE* file);
int MightBeQuorvelInput(MolDoc& doc, FILE* file, const char* kind, int* isInput);

// ---- the molecule file ---------------------------------------------------------------------
// The molecule mode of the document's set-up against the results in old (or its cached ones).
struct SectionPlan {
  molfile::MolSectionRec table[molfile::kMolSectionCount];
  bool keepIsoData = true, useCachedData = true;
  std::string proparcAdditions;
  int mode = -1;
};
int BuildSectionTableFromCmdList(MolDoc& doc, FILE* old, SectionPlan& plan);
int WriteQmolFile(MolDoc& doc, FILE* old, FILE* out);
int ReadQmolFile(MolDoc& doc, FILE* file);
int MakeCachedDBDataSection(MolDoc& doc, const std::string& path, int index);
// Rebuilds the header record of a molecule file whose sections are whole: the repaired copy is
// written beside the document's file and renamed over it (with no path, the stream is repaired
// in place). 0 with *repaired the repaired file open for reading (the caller closes it), -128
// cancelled or not repairable (the file untouched), -49 held by another process, -38.
int RepairMacQuorvelMolecule(MolDoc& doc, FILE* file, FILE** repaired);

// ---- opening and saving --------------------------------------------------------------------
// Opens a molecule file, a package directory (or its input file) or a foreign file. 0 or an error.
int OpenMolDoc(MolDoc& doc, const std::string& path);
// Writes the document to savePath (path when empty) through a temporary renamed over it; -49
// while another process holds the file. On success the document's path is the saved file.
int SaveMacQuorvelFile(MolDoc& doc);
std::string AddSuffixToFileName(const std::string& name, const std::string& suffix);
// "untitled %d" for a list without a file (the counter is process-wide), else the file's name.
std::string MakeListName(const std::string& path);

}  // namespace qv::documents
