// Connecting a document record with its file: opens with change detection, the exclusive open of
// a writable document, closing with the file's state remembered, permissions, free names and
// display names. Paths stand for file references; a null reference is an error (-1401), never an
// exit.
#pragma once

#include <memory>
#include <string>

#include "qv/appcore/docinfo.h"

namespace qv::appcore {

// *dst becomes a copy of src (nothing when they are the same object). -1401 for a null argument.
int NewFSRefPtr(const qv::molecule::FSRef* src, std::unique_ptr<qv::molecule::FSRef>* dst);

// Opens for reading. *changed is 1 when the file's modification time differs from the one the
// record holds. -1401 null reference, -54 not readable, -38 cannot be opened.
int OpenDocFileReadOnly(qv::molecule::DocInfo* doc, const qv::molecule::FSRef* ref, int* changed);
// Opens for reading and writing under an exclusive, non-blocking lock: -61 not writable, -54 not
// readable, -49 the lock is held elsewhere (a runner with the file queued). Also sets
// writableFileRef.
int OpenDocFile(qv::molecule::DocInfo* doc, const qv::molecule::FSRef* ref, int* changed);

// Creates an empty file name in folder; an existing file is left alone (-48): replacing is the
// safe save's work, never a delete before the new file is complete.
int CreateFileFSRef(const qv::molecule::FSRef& folder, const std::string& name, qv::molecule::FSRef* out);

bool ErrIsPermissionRelated(int status);
// 0 when the current user owns the file, -54 otherwise; -1401 for null.
int HaveChmodAccess(const qv::molecule::FSRef* ref);
// Read-only: mode & 0555. Writable: (mode & 0777) | (0222 & ~umask). -61 when chmod fails.
int SetFileReadOnly(const qv::molecule::FSRef* ref, bool readOnly);

// The question asked before a document that cannot be written is opened.
struct AlertTexts {
  std::string message, explanation;
};
AlertTexts ReadOnlyDialogTexts(int status, const std::string& name);

// Renames *ref's file to newName in the same folder and updates *ref.
int RenameExistingFile(qv::molecule::FSRef* ref, const std::string& newName);
// base+suffix, then base_0+suffix .. base_999+suffix: the first free name goes to out and -43
// is returned; -48 when all are taken; a lookup failure other than "not found" is returned.
int AlterDupLongName(const qv::molecule::FSRef& folder, const std::string& base, const std::string& suffix,
                     std::string& out);
// The last path component, without a known document extension (any case). -108 when empty;
// kErrBadFileRef for null (out untouched).
int ComposeDisplayNameFromFSRef(const qv::molecule::FSRef* ref, std::string& out);

// The last component of a path (trailing slashes ignored) and the folder that holds it.
std::string pathLastComponent(const std::string& path);
std::string pathParent(const std::string& path);

// The application's temporary folder: "<runtime dir>/QuorvelFE" (0700, never a link).
int GetAppTempArea(std::string& path);

}  // namespace qv::appcore
