/*
 * Runs documents through callbacks stored in each record. A kind looks up its initialiser, which
 * is handed the new record; reading, writing and freeing then go through whichever callbacks are
 * set, and an unset one counts as success. Closing the file also records its state on disk, and
 * disposal releases the registered handlers before the record goes.
 */
#include "qv/molecule/docinfo.h"

#include <sys/stat.h>

#include <new>

namespace qv::molecule {

KindInitialiser DocumentKinds::initialiserOf(OSType kind) const {
  const auto it = initialisers_.find(kind);
  return it == initialisers_.end() ? nullptr : it->second;
}

int NewDocument(const DocumentKinds& kinds, DocInfo** out, OSType kind, const void* arg) {
  if (!out) return kErrParam;
  *out = new (std::nothrow) DocInfo;
  if (!*out) return kErrMemory;
  (*out)->kind = kind;
  // If initialising fails, *out still holds the record and the caller must dispose of it.
  return InitDocument(kinds, *out, arg);
}

int InitDocument(const DocumentKinds& kinds, DocInfo* doc, const void* arg) {
  if (!doc) return kErrParam;
  const KindInitialiser init = kinds.initialiserOf(doc->kind);
  if (!init) return kErrUnknownKind;
  return init(doc, arg);
}

int DoReadDocument(DocInfo* doc) { return doc && doc->Read ? doc->Read(doc) : 0; }

int DoCreateFileObjectsForDocument(DocInfo* doc, const FSRef& folder, const std::string& name) {
  return doc && doc->CreateFileObjects ? doc->CreateFileObjects(doc, folder, name) : 0;
}

int DoWriteDocument(DocInfo* doc) {
  if (!doc) return kErrParam;
  if (doc->Write) {
    const int st = doc->Write(doc);
    if (st != 0) {
      // A failed write closes the file but leaves dirty set, so the changes still count as
      // unsaved.
      CloseDocInfoPtrFile(doc);
      return st;
    }
  }
  doc->dirty = false;
  CloseDocInfoPtrFile(doc);
  return 0;
}

int DisposeDocument(DocInfo** doc) {
  if (!doc || !*doc) return 0;
  DocInfo* d = *doc;
  // The file is closed before Free runs, so that callback finds no open file.
  CloseDocInfoPtrFile(d);
  int st = 0;
  if (d->Free) st = d->Free(d);
  // Released whatever Free said: the record goes, so nothing may keep pointing into it.
  for (HandlerProc& h : d->handlerProcs)
    if (h.release) h.release();
  d->handlerProcs.clear();
  delete d;
  *doc = nullptr;
  return st;
}

void RecordDocFileState(DocInfo* doc, std::int64_t seconds, std::int64_t nanoseconds, std::int64_t size) {
  doc->fileModSeconds = seconds;
  doc->fileModNanoseconds = nanoseconds;
  doc->fileSize = size;
}

int CloseDocInfoPtrFile(DocInfo* doc) {
  if (!doc || !doc->file) return 0;
  // Closing first flushes buffered data, so the stat below sees the final size and time.
  std::fclose(doc->file);
  doc->file = nullptr;
  if (doc->openFileRef) {
    struct stat st;
    if (::stat(doc->openFileRef->c_str(), &st) == 0)
      RecordDocFileState(doc, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size);
    doc->openFileRef.reset();
  }
  return 0;
}

std::uint64_t NewEHUPP(DocInfo* doc, std::function<void()> release) {
  if (!doc) return 0;
  const std::uint64_t id = doc->nextHandlerId++;
  doc->handlerProcs.push_front(HandlerProc{id, std::move(release)});
  return id;
}

void FreeEHUPP(std::uint64_t id, DocInfo* doc) {
  if (!doc) return;
  for (auto it = doc->handlerProcs.begin(); it != doc->handlerProcs.end(); ++it)
    if (it->id == id) {
      // The entry is unlinked before its release runs, so release may itself change the handler
      // list.
      auto release = std::move(it->release);
      doc->handlerProcs.erase(it);
      if (release) release();
      return;
    }
}

}  // namespace qv::molecule
