// The ends of the ab initio back end: every end, normal or fatal, prints its reason and run times,
// records the job's CPU time in the property archive, rewrites the return-code file with program
// code 163 and ends the process with the status. None of these returns.
#pragma once

#include <cstdint>

#include "qv/common/backend_run.h"

namespace qv::io {
class PreviousArchive;
}

namespace qv::exits {

inline constexpr std::int32_t kHfProgramCode = 163;

// text: null or length 0 keeps the previous reason; length > 0 copies that many characters,
// length < 0 up to the NUL; at most 255 are kept.
[[noreturn]] void hfexit(std::int32_t status, const char* text, std::int32_t length);
[[noreturn]] void hfexits(const std::int32_t* status, const char* text, std::int32_t length);
[[noreturn]] void hfexitm(const std::int32_t* status, const char* text, std::int32_t length);
// Reason from the status table, or for a failure the one a stage gave (setHfFailureReason).
[[noreturn]] void hfstopc(std::int32_t status);
// The reason a failed job ends with when a stage that let the job finish its archive knows
// better than the status table (null clears it).
void setHfFailureReason(const char* text);
// The reason a job that succeeded ends with instead of the status table's, where its result needs
// a word of warning (null clears it).
void setHfCompletionNote(const char* text);
// The job's archive could not be written: its property archive is not written either (the job's
// end leaves both files of the previous run, which agree), and the job fails with text as reason.
void keepPreviousPropertyArchive(const char* text);
// Whether keepPreviousPropertyArchive was called.
bool previousPropertyArchiveKept();
// The archive the job started with, which the job's archive writes keep aside when job set-up asks;
// every end puts it back when the property archive could not be written, and drops it otherwise.
qv::io::PreviousArchive& previousArchive();
[[noreturn]] void stopAbinitioJob(const std::int32_t* status);
// stopAbinitioJob right after the routine that stops has printed why: where the status table has only the
// general text and no stage gave a reason, the message printed last is the reason.
[[noreturn]] void hfstopSaid(std::int32_t status);
// Reason of the status table for a status.
const char* hfStatusText(std::int32_t status);
// The reason buffer ("No Message Returned" until an exit brings a text).
const char* hfExitReason();

// Makes stopAbinitioJob the run's jobStop (which the deck and archive layer and the basis code end
// through), and hfexit its stop with a reason. The main program calls it right after start-up.
void installHfExits(qv::common::BackendRun& run);

}  // namespace qv::exits
