/*
 * Composes the wording of error alerts and of the save question asked before closing or quitting;
 * showing the texts is left to the caller. An error code is first matched against the named codes,
 * then looked up in the table of file errors, and is finally reported by its bare number. The
 * functions keep no changing state, so they can be called in any order.
 */
#include "qv/appcore/alert_texts.h"

#include "qv/molecule/codes.h"

namespace qv::appcore {

// Searches the rows in turn, as the numbers have gaps (420 and 423 have no row) and can't serve as
// an index. The result points to a string literal, which the caller must not free. Null means the
// code has no row, and friendlyErrorTexts relies on that to choose its last fallback.
const char* fileIOErrorText(int code) {
  struct Row {
    int code;
    const char* text;
  };
  static constexpr Row rows[] = {
      {400, "No data was found"},
      {401, "The molecule header keyword was not found"},
      {402, "The keyword found did not match the expected value"},
      {403, "The header data offset was negative or past the end of the file"},
      {404, "End of data encountered"},
      {405, "The molecule header was invalid"},
      {406, "The 'INPUT' or 'ARCHIVE' keyword was not found in the header"},
      {407, "A negative size value was found in the molecule header"},
      {408, "A data size value in the header is missing"},
      {409, "A data size value in the header was zero"},
      {410, "A data offset value in the header is missing"},
      {411, "An illegal buffer size <=0 was supplied"},
      {412, "Invalid data was found in the file or the data was formatted incorrectly."},
      {413, "The data file was smaller than expected"},
      {414, "Writing to the data file was interrupted"},
      {415, "A NULL data buffer was supplied"},
      {416, "Ran out of memory"},
      {417, "The search key was too large"},
      {418, "The (required) search key was not found"},
      {419, "Was unable to write to disk"},
      {421, "Can't open the specified directory"},
      {422, "A UNIX stat[NOT_A_PLAIN_FILE] error was encountered"},
      {424, "The Windows compound document header is corrupted."},
      {425, "You don't have sufficient privileges to access this file."},
      {426, " "},
  };
  for (const Row& r : rows)
    if (r.code == code) return r.text;
  return nullptr;
}

// The message is the name in quotes followed by the verb, which must therefore be a past
// participle: "opened" gives "couldn't be opened." The explanation depends on the code alone,
// apart from the cases that repeat the quoted name.
FriendlyTexts friendlyErrorTexts(int code, const std::string& name, const std::string& verb) {
  FriendlyTexts t;
  // A cancelled operation is no error to report: show is cleared and no text is composed.
  if (code == molecule::kErrCancelled) {
    t.show = false;
    return t;
  }
  t.message = "\"" + name + "\" couldn't be " + verb + ".";
  const std::string q = "\"" + name + "\"";
  switch (code) {
    // This case keeps the explanation unset; without it the default branch would fetch the table's
    // single space for 426.
    case 426: break;
    case molecule::kErrWritePermission: t.explanation = "You don't have write privileges to this file."; break;
    case molecule::kErrPermission: t.explanation = "You don't have read privileges for " + q + "."; break;
    case molecule::kErrNoSuchVolume: t.explanation = "The selected disk is not available."; break;
    case molecule::kErrFileBusy: t.explanation = "The document is in use by a running job; try again when the job has ended."; break;
    case molecule::kErrDuplicate:
      t.explanation = "A file of that name already exists in the selected location, and couldn't be replaced.";
      break;
    case molecule::kErrDiskLocked: t.explanation = "The selected disk is locked."; break;
    case molecule::kErrFileLocked: t.explanation = "This file is locked (its permissions can be changed in the file manager)."; break;
    case molecule::kErrWriteProtected: t.explanation = "The selected area is write-protected."; break;
    case molecule::kErrNotOpen: t.explanation = q + " couldn't be opened."; break;
    case molecule::kErrBadName: t.explanation = q + " isn't a legal file name."; break;
    case molecule::kErrDiskFull:
    case molecule::kErrDirFull: t.explanation = "The selected disk is full."; break;
    default:
      // A code with a row in the file error table gets that text, so 400 reads "No data was
      // found". Another code n ends as "A system error [n] occurred."
      if (const char* own = fileIOErrorText(code))
        t.explanation = own;
      else
        t.explanation = "A system error [" + std::to_string(code) + "] occurred.";
  }
  return t;
}

CloseQuestion closeQuitQuestion(bool hasFile, const std::string& name, const std::string& verb, bool w,
                                bool p, bool s) {
  CloseQuestion q;
  // A list that already has a file is asked about its changes, one without a file about the list
  // itself.
  q.message = (hasFile ? "Save changes to list \"" : "Save molecule list \"") + name + "\" before " + verb + "?";
  // The warning about lost data is added only for a list with a file and at least one of the three
  // flags, so the empty entry 0 of the table is never picked.
  if (hasFile && (w || p || s)) {
    static const char* tails[8] = {"",
                                   "wavefunction data.)",
                                   "property data.)",
                                   "wavefunction and property data.)",
                                   "surface data.)",
                                   "wavefunction and surface data.)",
                                   "property and surface data.)",
                                   "wavefunction, property, surface data.)"};
    // The flags form a three-bit index: w adds 1, p adds 2 and s adds 4. With w and s set the
    // index is 5, "wavefunction and surface data.)". The table's order must follow these bits, and
    // each tail closes the parenthesis opened here.
    q.explanation = std::string("(Saving will require the regeneration of the ") + tails[(w ? 1 : 0) | (p ? 2 : 0) | (s ? 4 : 0)];
  }
  return q;
}

std::string errAlertMessage(int code, const std::string& module) {
  return std::string(kEditionName) + " trapped a system error code of " + std::to_string(code) + " in module " +
         module + ".";
}

}  // namespace qv::appcore
