// The sectioned molecule file as the application writes it before a job and reads it after.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "qv/composer/cmd_list.h"
#include "qv/composer/cmdlist_params.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/package.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/formats/propin.h"
#include "qv/formats/structure_text.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"
#include "qv/surfaces/sections.h"
#include "qv/textbuf/stringbuf.h"

using qv::composer::CmdList2;
using qv::composer::CmdListOptions;
using qv::composer::CmdListParams;
using qv::composer::GetCmdListParams;
using qv::composer::ParseArchiveForCmdList;
using qv::composer::ParseProparcForCmdList;
using qv::composer::kArchiveAbbreviated;
using qv::composer::kArchiveNone;
using qv::composer::kCmdListSize;
using qv::composer::kModeCompleted;
using qv::composer::kModeGraphicsPending;
using qv::composer::kModePending;
using qv::composer::kModePendingWithArchive;
using qv::composer::kModePropertyPending;
using qv::composer::kModeRerun;
using qv::composer::kModeRetry;
using qv::formats::MakeProparcInitKeywordsBuffer;
using qv::formats::PropinSetup;
using qv::formats::SaveStructure;
using qv::formats::StatusText;
using qv::formats::StructureTextHooks;
using qv::formats::kErrBadCoordinate;
using qv::formats::kErrBadParam;
using qv::formats::kErrCancelled;
using qv::formats::kErrNotOpen;
using qv::formats::kErrWrite;
using qv::formats::kTextBadCoordinate;
using qv::formats::structureTextHooks;
using qv::molfile::AutoRepairMolFilePOSIX;
using qv::molfile::CopyChunkPOSIX;
using qv::molfile::FileHasHeaderRecordKeyword;
using qv::molfile::GetSectionKeyword;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molfile::MolSectionRec;
using qv::molfile::ParseHeaderRecordPOSIX;
using qv::molfile::WriteHeaderRecordPOSIX;
using qv::molfile::initKeywordArrayPOSIX;
using qv::molfile::kMolHeaderSize;
using qv::molfile::kMolSectionAbsent;
using qv::molfile::kMolSectionCount;
using qv::molfile::kSecArchive;
using qv::molfile::kSecCells;
using qv::molfile::kSecInput;
using qv::molfile::kSecIsoData;
using qv::molfile::kSecIsoEntity;
using qv::molfile::kSecMolState;
using qv::molfile::kSecOutput;
using qv::molfile::kSecPropArc;
using qv::molfile::kSecRetCode;
using qv::molfile::kSecVOutput;
using qv::molfile::kSecVibState;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::textbuf::AddLineToQVString;
using qv::textbuf::AddToQVString;
using qv::textbuf::BuftoContinuatedQVString;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::GetQVStringLen;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;
using qv::textbuf::QVStringConvertLineTerminators;
using qv::textbuf::QVStringGetFileBuffer;

namespace qv::documents {
namespace {

// Set by the third answer in RepairMacQuorvelMolecule and cleared by ResetRepairAll. While it is
// set the repair question is skipped, but read-only documents are still refused, because that test
// comes first.
bool gRepairAll = false;             // process-wide: "Repair All" answered

// Every failure, a null file included, gives an empty string, so a caller that must tell an empty
// section from a failed read has to pass status.
std::string readSection(FILE* f, const MolSectionRec* table, int index, int* status = nullptr) {
  std::string text;
  const int r = f ? MakeSectionBufPOSIX(f, table, index, text) : kMolSectionAbsent;
  if (status) *status = r;
  return r == 0 ? text : std::string();
}

// Adds to the counts already in p, so the array must hold zeros beforehand. The walk ends at the
// first null centre, and atomic numbers outside 1 to 102 are left out.
void atomCounts(MoleculeRecord* m, CmdListParams& p) {
  StructureRecord* s = m->mainStructure;
  for (int i = 0; s && i < s->centerCount && s->centers[i]; ++i) {
    const int z = s->centers[i]->atomicNumber;
    if (z >= 1 && z <= 102 && s->centers[i]->hybrid != 7) ++p.atomCounts[static_cast<size_t>(z)];
  }
}

std::string composedPropin(MolDoc& doc) {
  std::string text;
  composePropin(doc.molecule(), doc.setup.propin, text);
  return text;
}

// The command list goes into a scratch buffer that is thrown away; only the mode returned by
// CmdList2 is wanted.
int modeOf(const CmdListParams& p) {
  std::string buf(kCmdListSize, '\0');
  CmdListOptions o;
  return CmdList2(p, o, buf.data(), kCmdListSize);
}

// The pointer belongs to the document or its molecule, so it must be used before either name
// changes. An empty title falls through to the molecule's name, then to "untitled".
const char* titleOf(MolDoc& doc) {
  if (!doc.title.empty()) return doc.title.c_str();
  MoleculeRecord* m = doc.molecule();
  return m && m->name && *m->name ? m->name : "untitled";
}

int writeAll(FILE* out, const char* bytes, size_t n) {
  return std::fwrite(bytes, 1, n, out) == n ? 0 : kErrWrite;
}

}  // namespace

// Without a host the answer is 0, the first button. The repair question puts "Repair" there, so a
// run without a host goes ahead with the repair.
int ask(DocHost* host, const std::string& message, const std::string& informative,
        const std::vector<std::string>& buttons) {
  return host ? host->ask(message, informative, buttons) : 0;
}
void alert(DocHost* host, const std::string& message, const std::string& informative, int kind) {
  if (host) host->alert(message, informative, kind);
}
bool progress(DocHost* host, const std::string& label, long long done, long long total) {
  return host ? host->progress(label, done, total) : true;
}
void ResetRepairAll() { gRepairAll = false; }

namespace {
// Live documents (main thread), so that the structure text's property-input block is written
// from and read into the set-up of the document whose molecule it is.
std::vector<MolDoc*>& liveDocs() {
  // The pointers are not owned: the MolDoc constructor adds them and the destructor takes them
  // out.
  static std::vector<MolDoc*> docs;
  return docs;
}

// Looks the document up by its molecule pointer and hands out the address of its own set-up, so
// edits through the result change that document. A null molecule or one that no live document
// holds gives null.
PropinSetup* propinOf(MoleculeRecord* m) {
  for (MolDoc* d : liveDocs())
    if (m && d->molecule() == m) return &d->setup.propin;
  return nullptr;
}

void installPropinHooksOnce() {
  static bool installed = false;  // process-wide
  if (installed) return;
  installed = true;
  // Hooks that someone has already set are left alone; ours go in only when both are empty.
  const StructureTextHooks& h = structureTextHooks();
  if (!h.composePropin && !h.readPropin) InstallPropinHooks(propinOf);
}
}  // namespace

// The alert callback captures this, so a document must stay at its address while its surfaces can
// raise alerts. It reads host when called, so a host assigned after construction is still used.
// The kind starts as a molecule file, and LoadQuorvelPackage overwrites it for packages.
MolDoc::MolDoc() {
  installPropinHooksOnce();
  liveDocs().push_back(this);
  initKeywordArrayPOSIX(sectionTable);
  MoleculeRecord* m = list.Add();
  if (m) {
    std::memcpy(m->kind, kKindQmol, 4);
    m->document = this;
  }
  surfaces.alerts = [this](const std::string& message, const std::string& explanation) {
    alert(host, message, explanation, 1);
  };
}
// Leaving the list here keeps propinOf from following a pointer to a destroyed document.
MolDoc::~MolDoc() { std::erase(liveDocs(), this); }

// Decides which result sections survive a save by comparing the present set-up with the stored
// results, and writes nothing itself. The stored results come from old when it is given, otherwise
// from the document's cache. For a molecule file with old, doc.sectionTable is reloaded from that
// file's header, so afterwards its offsets belong to old. WriteQmolFile and writeMolPackage both
// act on the resulting plan.
int BuildSectionTableFromCmdList(MolDoc& doc, FILE* old, SectionPlan& plan) {
  MoleculeRecord* m = doc.molecule();
  initKeywordArrayPOSIX(plan.table);
  plan.keepIsoData = true;
  plan.useCachedData = true;
  plan.proparcAdditions.clear();
  CmdListParams p;
  p.currentKeywords = doc.setup.keywords;
  p.currentPropertyInput = composedPropin(doc);
  p.charge = doc.setup.charge;
  p.multiplicity = doc.setup.multiplicity;
  atomCounts(m, p);
  p.archiveStatus = kArchiveNone;
  // The old keywords in p are replaced only if the text held some. The second value of the pair
  // tells whether the initial keywords were present.
  auto parseProparc = [&](const std::string& text) {
    std::string oldKw, oldProp;
    bool any = false, init = false, marker = false;
    ParseProparcForCmdList(text, oldKw, oldProp, any, init, marker);
    if (any) p.oldKeywords = oldKw, p.oldPropertyKeywords = oldProp;
    return std::make_pair(any, init);
  };
  if (!old) {
    if (doc.cachedSections[kSecArchive]) ParseArchiveForCmdList(*doc.cachedSections[kSecArchive], p);
    if (!doc.propDataInvalid && doc.cachedSections[kSecPropArc]) parseProparc(*doc.cachedSections[kSecPropArc]);
  } else if (std::memcmp(m->kind, kKindQmol, 4) == 0) {
    if (int r = ParseHeaderRecordPOSIX(old, doc.sectionTable)) return r;
    const std::string arc = readSection(old, doc.sectionTable, kSecArchive);
    if (!arc.empty()) ParseArchiveForCmdList(arc, p);
    const std::string prop = readSection(old, doc.sectionTable, kSecPropArc);
    if (!prop.empty()) {
      const auto [any, init] = parseProparc(prop);
      // A property archive without its initial keywords gets them from the input section of the
      // same file. They are only collected here; the callers append them when they write the
      // section.
      if (!init) {
        std::string kw;
        if (GetInputFileKeywords(doc, old, kw) == 0) MakeProparcInitKeywordsBuffer(plan.proparcAdditions, kw);
        if (p.archiveStatus == -1) p.archiveStatus = 0;
      }
      (void)any;
    }
  }
  // Taken before the reset below, so that the rerun and pending cases judge the archive as it was
  // read and not the kArchiveNone put in its place.
  const int stateRead = p.archiveStatus;
  // Any of the three low bits counts as a changed structure: flags of 4 enter this block, flags of
  // 8 do not.
  if (m->changeFlags & 0x7) {
    // Results of a changed structure are not reused.
    p.oldPropertyKeywords.reset();
    p.oldKeywords.reset();
    // atomCounts adds to what is there. Without the clearing, water would come out as four
    // hydrogens and two oxygens.
    p.atomCounts.fill(0);
    atomCounts(m, p);
    p.archiveStatus = kArchiveNone;
    p.hessianEntry.clear();
    p.wavefunctionEntry.clear();
  }
  plan.mode = modeOf(p);
  // Only entries named here get the old offset and length. The others stay as initialised, and the
  // writers skip an entry whose length is 0.
  auto keep = [&](int i) { plan.table[i].offset = doc.sectionTable[i].offset, plan.table[i].length = doc.sectionTable[i].length; };
  switch (plan.mode) {
    case kModeCompleted: case kModeRetry:
      for (int i : {kSecArchive, kSecPropArc, kSecOutput, kSecVOutput, kSecRetCode}) keep(i);
      break;
    case kModeRerun: case kModePending:
      // Only an abbreviated archive is carried into a rerun or a pending job; with any other state
      // no section is kept.
      if (stateRead == kArchiveAbbreviated)
        for (int i : {kSecArchive, kSecPropArc, kSecOutput}) keep(i);
      plan.keepIsoData = false;
      break;
    // The archive and property archive go along as input for the next job, while the outputs and
    // the return code of the last one are left behind.
    case kModePendingWithArchive:
      for (int i : {kSecArchive, kSecPropArc}) keep(i);
      plan.keepIsoData = false;
      break;
    // As for a completed job, but without the return code. Surface data stay valid because
    // keepIsoData is not cleared.
    case kModePropertyPending: case kModeGraphicsPending:
      for (int i : {kSecArchive, kSecPropArc, kSecOutput, kSecVOutput}) keep(i);
      break;
    default:
      break;
  }
  return 0;
}

// Turns a plain side file into section form: line ends converted, a last newline supplied if it is
// missing, then the end marker. A file holding "A" becomes "A", a newline, the marker and a
// newline. The begin marker is left to the writer. A file that cannot be opened returns 0 with the
// cache untouched, so callers must also look at the cache entry.
int MakeCachedDBDataSection(MolDoc& doc, const std::string& path, int index) {
  if (index < 0 || index >= kMolSectionCount) return kErrBadParam;
  FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return 0;
  QVStringBuf* buf = nullptr;
  int r = QVStringGetFileBuffer(&buf, f);
  std::fclose(f);
  if (r == 0) r = QVStringConvertLineTerminators(&buf);
  if (r == 0) {
    std::string text(GetQVStringBuffer(buf));
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += GetSectionKeyword(index, false);
    text += '\n';
    doc.cachedSections[static_cast<size_t>(index)] = std::move(text);
  }
  DisposeQVString(&buf);
  return r;
}

// Builds the new file in out from the document and the results the plan keeps from old. The text
// sections are composed in memory and written first, then the surface data, then the kept result
// sections, and the header last. old is still read after out has been overwritten from its start,
// so the two must be different files.
int WriteQmolFile(MolDoc& doc, FILE* old, FILE* out) {
  MoleculeRecord* m = doc.molecule();
  if (!m || !out) return kErrNotOpen;
  // The plan copies lengths from this table, and a length of 0 means the section is dropped. A
  // cached section of 500 bytes with no entry is therefore given the length 500 first.
  for (int i = 0; i < kMolSectionCount; ++i)
    if (doc.sectionTable[i].length == 0 && doc.cachedSections[static_cast<size_t>(i)])
      doc.sectionTable[i].length = static_cast<int64_t>(doc.cachedSections[static_cast<size_t>(i)]->size());
  // The cache serves one write only: each return from here on empties it, error returns included.
  struct FreeCache {
    MolDoc& d;
    ~FreeCache() {
      for (auto& c : d.cachedSections) c.reset();
    }
  } freeCache{doc};
  SectionPlan plan;
  if (int r = BuildSectionTableFromCmdList(doc, old, plan)) return r;
  const bool isQmol = std::memcmp(m->kind, kKindQmol, 4) == 0;
  auto& cache = doc.cachedSections;
  // The property archive has to be edited, so it is brought into the cache, which the final loop
  // prefers to copying from old. If it cannot be read, the additions are left out.
  if (isQmol && old && !plan.proparcAdditions.empty()) {
    bool ok = true;
    if (!cache[kSecPropArc]) {
      int st = 0;
      std::string t = readSection(old, doc.sectionTable, kSecPropArc, &st);
      if (st == 0) cache[kSecPropArc] = t;
      else ok = false;
    }
    if (ok) {
      std::string& t = *cache[kSecPropArc];
      // The additions must go in front of the end marker, so the text is cut there and closed
      // again: "X", ENDPROPARC becomes "X", additions, ENDPROPARC.
      const size_t end = t.find("ENDPROPARC");
      if (end != std::string::npos) t.resize(end);
      t += plan.proparcAdditions + "ENDPROPARC\n";
      plan.table[kSecPropArc].length = static_cast<int64_t>(t.size());
    }
  }
  if (plan.useCachedData) {
    // The length set here is what makes the final loop write the section. The cache is tested too,
    // because a missing side file also returns 0.
    auto cacheFrom = [&](int index, const std::string& path) {
      if (MakeCachedDBDataSection(doc, path, index) == 0 && cache[static_cast<size_t>(index)])
        plan.table[index].length = static_cast<int64_t>(cache[static_cast<size_t>(index)]->size());
    };
    if (std::memcmp(m->kind, kKindPackage, 4) == 0 && !doc.path.empty()) {
      for (int i : {kSecOutput, kSecVOutput}) {
        std::string p;
        if (MakeQUORVELSectionFilename(doc.path, i, p) == 0) cacheFrom(i, p);
      }
    } else if (isQmol && old && !doc.path.empty()) {
      // An output file beside the molecule file is taken in only when old has no output section of
      // its own.
      int present = 0;
      if (FileHasHeaderRecordKeyword(old, kSecOutput, &present) == 0 && !present) cacheFrom(kSecOutput, doc.path + " output");
    }
  }
  // From here on the table describes the new file; the offsets into old live on in plan.table.
  // Reads from old that use doc.sectionTable must come before this line.
  initKeywordArrayPOSIX(doc.sectionTable);
  doc.setup.jobRetCode = 0;
  doc.setup.retReason.clear();

  QVStringBuf* buf = nullptr;
  if (int r = NewQVString(&buf)) return r;
  // Holds the address of buf, not its value, so it frees whatever buffer buf points to at the end.
  struct Dispose {
    QVStringBuf** b;
    ~Dispose() { DisposeQVString(b); }
  } dispose{&buf};
  // Blanks hold the header's place, exactly kMolHeaderSize bytes with the newline. Since the
  // buffer is written at position 0, offsets within it are also file offsets.
  int r = AddToQVString(&buf, std::string(static_cast<size_t>(kMolHeaderSize - 1), ' ').append("\n").c_str());
  // Call it after the section has been appended. A section begun at 900 in a buffer now 1140 long
  // gets the length 240.
  auto mark = [&](int index, int32_t from) {
    doc.sectionTable[index].offset = from;
    doc.sectionTable[index].length = GetQVStringLen(buf) - from;
  };
  const int32_t inputAt = GetQVStringLen(buf);
  // The first error stays in r and turns the remaining steps into no-ops.
  if (!r) r = AddLineToQVString(&buf, "BEGININPUT");
  if (!r) r = BuftoContinuatedQVString(doc.setup.keywords.c_str(), 79, &buf);
  if (!r) r = AddLineToQVString(&buf, titleOf(doc));
  if (!r) r = AddLineToQVString(&buf, (std::to_string(doc.setup.charge) + " " + std::to_string(doc.setup.multiplicity)).c_str());
  if (!r) r = SaveStructure(&buf, m->mainStructure, 1);
  if (r) return r;
  mark(kSecInput, inputAt);
  // Writes the begin marker only, so the body must bring its own end marker. An empty body leaves
  // the section out of the table altogether.
  auto verbatim = [&](int index, const std::string& body) {
    if (body.empty() || r) return;
    const int32_t at = GetQVStringLen(buf);
    r = AddLineToQVString(&buf, GetSectionKeyword(index, true));
    if (!r) r = AddToQVString(&buf, body.c_str());
    if (!r) mark(index, at);
  };
  verbatim(kSecCells, doc.cells);
  verbatim(kSecVibState, doc.vibState);
  verbatim(kSecMolState, doc.molState);
  // The entity text comes with its own first line, which is cut off because verbatim writes the
  // begin marker itself.
  if (const std::string entities = surfaces::writeEntitySection(doc.surfaces); !entities.empty())
    verbatim(kSecIsoEntity, entities.substr(entities.find('\n') + 1));
  if (r) return r;
  if (std::fseek(out, 0, SEEK_SET) != 0) return kErrWrite;
  if (int e = writeAll(out, GetQVStringBuffer(buf), static_cast<size_t>(GetQVStringLen(buf)))) return e;
  // Surface data stay with the geometry they were computed for; a rerun asks for them again.
  if (!plan.keepIsoData) surfaces::invalidateAll(doc.surfaces);
  {
    int64_t at = 0, length = 0;
    if (::fseeko(out, 0, SEEK_END) != 0) return kErrWrite;
    // A package's data files and a compound document's streams come along into the molecule file.
    const bool named =
        (std::memcmp(m->kind, kKindPackage, 4) == 0 || std::memcmp(m->kind, kKindCompound, 4) == 0) &&
        !doc.path.empty();
    surfaces::DataOpener opener;
    if (named) opener = [&doc](const std::string& name) { return OpenNamedSurfaceData(doc, name); };
    // Old surface data can be kept only if there is somewhere to read them from: the old file, or
    // the named files and streams that the opener reaches.
    if (int e = surfaces::writeDataSection(doc.surfaces, old, out, plan.keepIsoData && (old || named), at,
                                           length, opener))
      return e;
    doc.sectionTable[kSecIsoData].offset = at;
    doc.sectionTable[kSecIsoData].length = length;
    // With the data now inside the molecule file, the graphics no longer count as detached.
    if (length > 0) doc.detachedGraphics = 0;
  }
  // A cached section wins over the copy in old. Cached text lacks its begin marker, so that is
  // written first, whereas a chunk from old is copied as it stands. A section with neither source
  // keeps its initialised table entry.
  for (int i = 0; i < kMolSectionCount; ++i) {
    if (plan.table[i].length == 0) continue;
    const int64_t at = ::ftello(out);
    if (cache[static_cast<size_t>(i)]) {
      const std::string head = std::string(GetSectionKeyword(i, true)) + "\n";
      if (int e = writeAll(out, head.data(), head.size())) return e;
      if (int e = writeAll(out, cache[static_cast<size_t>(i)]->data(), cache[static_cast<size_t>(i)]->size())) return e;
    } else if (old) {
      if (int e = CopyChunkPOSIX(old, out, plan.table[i].offset, plan.table[i].length)) return e;
    } else {
      continue;
    }
    doc.sectionTable[i].offset = at;
    doc.sectionTable[i].length = ::ftello(out) - at;
  }
  // The header comes last because it needs the final offset and length of every section.
  return WriteHeaderRecordPOSIX(out, doc.sectionTable);
}

// Expects doc.sectionTable to describe this file already; the header is not parsed here. The input
// is read first, since the radii, the labels and the later sections work on the structure it
// creates. Failures in the property archive or archive stop the load, and what was read until then
// stays in the document.
int ReadQmolFile(MolDoc& doc, FILE* file) {
  MoleculeRecord* m = doc.molecule();
  if (!m || !file) return kErrNotOpen;
  const std::string input = readSection(file, doc.sectionTable, kSecInput);
  // Other faults of the input leave what was read; a coordinate that is not a number would
  // pass for a smaller molecule, so it refuses the file.
  int badLine = 0;
  if (readInput(doc, input.c_str(), &badLine) == kTextBadCoordinate) {
    // The file's line: the lines before the section, its begin marker, then the section's own.
    const int64_t offset = doc.sectionTable[kSecInput].offset;
    int before = 0;
    if (std::fseek(file, 0, SEEK_SET) == 0)
      for (int64_t i = 0; i < offset; ++i) {
        const int ch = std::fgetc(file);
        if (ch == EOF) break;
        before += ch == '\n';
      }
    const std::string name = doc.path.empty() ? "untitled" : doc.path.substr(doc.path.find_last_of('/') + 1);
    alert(doc.host,
          "\"" + name + "\": line " + std::to_string(before + 1 + badLine) + ": " +
              StatusText(kErrBadCoordinate) + ".",
          "", 2);
    return kErrBadCoordinate;
  }
  loadVDWRadius(m->mainStructure);
  fillLabels(m->mainStructure);
  (void)loadPropin(doc, file);  // a damaged property input leaves the set-up's defaults
  if (int r = loadProparc(doc, file)) return r;
  if (int r = loadArchive(doc, file)) return r;
  ReadSurfaceSections(doc, file);
  // The mode of the stored set-up against the stored results.
  CmdListParams p;
  // If the set-up now asks for more than the stored results cover, those results are flagged as
  // out of date. The flags are only ever raised here, never cleared.
  if (GetCmdListParams(file, p) == 0) {
    const int mode = modeOf(p);
    if (mode == kModePending || mode == kModePendingWithArchive) doc.compDataInvalid = doc.propDataInvalid = true;
    if (mode == kModePropertyPending) doc.propDataInvalid = true;
  }
  const std::string ret = readSection(file, doc.sectionTable, kSecRetCode);
  if (!ret.empty()) {
    doc.setup.jobRetCode = static_cast<int>(std::strtol(ret.c_str(), nullptr, 10));
    // The reason is the line after the status (the section's end marker may close it).
    if (const std::size_t eol = ret.find('\n'); eol != std::string::npos) {
      // Without a second newline, find gives npos and the count stays huge, so substr simply runs
      // to the end of the text.
      std::string reason = ret.substr(eol + 1, ret.find('\n', eol + 1) - eol - 1);
      // The end marker is cut before trailing blanks and carriage returns are trimmed, so blanks
      // in front of it go as well. "3", then "no convergence " gives code 3 and the reason "no
      // convergence".
      if (const char* end = GetSectionKeyword(kSecRetCode, false); end && *end)
        if (const std::size_t at = reason.find(end); at != std::string::npos) reason.resize(at);
      while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
      doc.setup.retReason = reason.substr(0, 131);
    }
  }
  // These texts are kept as read, end marker included, which is the form verbatim expects when the
  // file is written again.
  doc.cells = readSection(file, doc.sectionTable, kSecCells);
  doc.molState = readSection(file, doc.sectionTable, kSecMolState);
  doc.vibState = readSection(file, doc.sectionTable, kSecVibState);
  return 0;
}

// With no path the open file is repaired in place. With a path a temporary copy is repaired and
// then takes the original's place, and file is not used. On that route *repaired is a newly opened
// handle that the caller must close, and it can be null even when 0 is returned.
int RepairMacQuorvelMolecule(MolDoc& doc, FILE* file, FILE** repaired) {
  if (repaired) *repaired = nullptr;
  const std::string name = doc.path.empty() ? "untitled" : doc.path.substr(doc.path.find_last_of('/') + 1);
  if (doc.readOnly) {
    alert(doc.host,
          "The molecule file \"" + name +
              "\" needs minor repairs, but has been opened read-only. It will be skipped.",
          "", 1);
    return kErrCancelled;
  }
  if (!gRepairAll) {
    const int b = ask(doc.host, "The molecule file \"" + name + "\" needs minor repairs. Repair it now?", "",
                      {"Repair", "Cancel", "Repair All"});
    if (b == 1) return kErrCancelled;
    if (b == 2) gRepairAll = true;
  }
  // Returns the same code as a cancelled question, as the user has already been told.
  auto unrepairable = [&] {
    alert(doc.host, "\"" + name + "\" could not be repaired.",
          "Please send the file to product support with a description of how the molecule was made.", 2);
    return kErrCancelled;
  };
  // A local table, copied into the document only on success, so a failed repair leaves the
  // document's own table as it was.
  MolSectionRec table[kMolSectionCount];
  if (doc.path.empty()) {
    if (!file) return kErrNotOpen;
    const int r = AutoRepairMolFilePOSIX(file, table);
    if (r == -38) return r;
    if (r) return unrepairable();
    std::memcpy(doc.sectionTable, table, sizeof table);
    return 0;
  }
  // Never under a runner that has the file queued.
  if (!posix::flockHolders(doc.path).empty()) return kErrLocked;
  posix::FileReplacement rep;
  if (posix::beginReplace(doc.path, rep) != 0) return kErrNotOpen;
  FILE* tmp = ::fdopen(rep.fd, "w+b");
  if (!tmp) {
    posix::abandonReplace(rep);
    return kErrNotOpen;
  }
  // The stream now owns the descriptor and fclose will close it; -1 keeps the replacement code
  // from closing it a second time.
  rep.fd = -1;
  int status = 0;
  FILE* src = std::fopen(doc.path.c_str(), "rbe");
  if (!src) status = kErrNotOpen;
  else {
    status = CopyChunkPOSIX(src, tmp, 0, [&] {
      std::fseek(src, 0, SEEK_END);
      return static_cast<int64_t>(::ftello(src));
    }());
    std::fclose(src);
  }
  // 1 stands for a failed repair and is told apart below from file errors, which are returned
  // without the alert.
  if (status == 0) status = AutoRepairMolFilePOSIX(tmp, table) == 0 ? 0 : 1;
  // fflush must come before fsync, as fsync cannot see bytes still in the stream's buffer. Both
  // precede the commit, so the real name is not given to a copy whose data have not reached the
  // disk.
  if (status == 0 && (std::fflush(tmp) != 0 || ::fsync(::fileno(tmp)) != 0)) status = kErrWrite;
  std::fclose(tmp);
  if (status != 0) {
    ::unlink(rep.temporary.c_str());
    return status == 1 ? unrepairable() : status;
  }
  rep.fd = -1;
  if (posix::commitReplace(rep) != 0) return kErrWrite;
  std::memcpy(doc.sectionTable, table, sizeof table);
  if (repaired) *repaired = std::fopen(doc.path.c_str(), "rbe");
  return 0;
}

}  // namespace qv::documents
