// The document record behind every window and file of the application, its kinds and their
// procedure slots. A kind's initialiser only fills slots; the window layer and the document
// storage supply the procedures. GUI-free: windows are opaque pointers here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "qv/molecule/codes.h"

namespace qv::molecule {

// Paths stand where file references were.
using FSRef = std::string;

struct Rect16 {
  std::int16_t top = 0, left = 0, bottom = 0, right = 0;
};

// Window classes of the kinds that are built from a window description.
enum WindowClass : std::uint32_t { kMovableModalWindow = 4, kFloatingWindow = 5, kDocumentWindow = 6 };

// readOnlyFlags bits.
inline constexpr std::uint32_t kReadOnlyChosen = 1;  // the user chose it, or the file is protected
inline constexpr std::uint32_t kReadOnlyInUse = 2;   // another process held the file's lock
// The same bits as the molecule model reads them: read-only and edited must not be, and a job
// running on the file (the back end holds it).
inline constexpr int kDocReadOnly = 0x1, kDocRunning = 0x2;

struct DocInfo;
using WindowHandle = void*;

// One connection or handler made for a document; released with the record.
struct HandlerProc {
  std::uint64_t id = 0;
  std::function<void()> release;
};

struct DocInfo {
  OSType kind = 0;
  std::uint32_t readOnlyFlags = 0;
  bool dirty = false;
  std::unique_ptr<FSRef> fileRef;
  std::unique_ptr<FSRef> openFileRef;
  std::unique_ptr<FSRef> writableFileRef;
  std::int64_t fileModSeconds = 0;
  std::int64_t fileModNanoseconds = 0;
  std::int64_t fileSize = 0;
  FILE* file = nullptr;
  OSType saveAction = 0;  // the command whose save is pending: 'save', 'svas', 'Xprt' while exporting, ...
  std::int16_t windowResourceID = 0;
  std::uint32_t windowClass = 0;
  std::uint32_t windowAttributes = 0;
  Rect16 defaultBounds;
  void* content = nullptr;
  unsigned char flags = 0;  // the document flag byte a clone copies
  void* hostData = nullptr;  // the application's own record behind a model document

  std::function<int(DocInfo*, WindowHandle)> InitContent;
  std::function<int(DocInfo*)> Read;
  std::function<int(DocInfo*, const FSRef& folder, const std::string& name)> CreateFileObjects;
  std::function<int(DocInfo*)> Write;
  std::function<int(DocInfo*)> Free;
  std::function<int(DocInfo*, WindowHandle)> FreeWindow;

  std::list<HandlerProc> handlerProcs;  // newest first
  std::uint64_t nextHandlerId = 1;      // ids are the record's own
};

// A kind's initialiser: fills slots and window fields of a fresh record; 0 or a status.
using KindInitialiser = int (*)(DocInfo*, const void* arg);

// The kinds an application knows: each kind's initialiser. The window layer fills its own at
// start-up; a kind nobody added is refused by InitDocument. Main thread only.
class DocumentKinds {
 public:
  // Adds (or replaces) the initialiser of a kind.
  void add(OSType kind, KindInitialiser init) { initialisers_[kind] = init; }
  KindInitialiser initialiserOf(OSType kind) const;

 private:
  std::map<OSType, KindInitialiser> initialisers_;
};

// Allocates a record of the kind and runs its initialiser. The record is handed out through *out
// even when the initialiser fails; a kind without an initialiser gives kErrUnknownKind (the
// record is handed out too, so the caller disposes it).
int NewDocument(const DocumentKinds& kinds, DocInfo** out, OSType kind, const void* arg = nullptr);
int InitDocument(const DocumentKinds& kinds, DocInfo* doc, const void* arg = nullptr);

int DoReadDocument(DocInfo* doc);
int DoCreateFileObjectsForDocument(DocInfo* doc, const FSRef& folder, const std::string& name);
// A failing Write closes the file and returns the failure (dirty stays); success clears dirty.
int DoWriteDocument(DocInfo* doc);
// Closes the file, runs Free, releases the handlers and frees the record; *doc becomes null.
// Returns Free's status; the record is freed whatever it is.
int DisposeDocument(DocInfo** doc);

// Closes the document's open file, records the file's modification time and size and releases
// the open-file reference; 0.
int CloseDocInfoPtrFile(DocInfo* doc);
// Remembers the file's modification time and size in the document.
void RecordDocFileState(DocInfo* doc, std::int64_t seconds, std::int64_t nanoseconds, std::int64_t size);

// Records a release action in front of the document's handler list; returns its id (never 0).
std::uint64_t NewEHUPP(DocInfo* doc, std::function<void()> release);
// Runs and forgets the handler with that id; an unknown id is ignored.
void FreeEHUPP(std::uint64_t id, DocInfo* doc);

}  // namespace qv::molecule
