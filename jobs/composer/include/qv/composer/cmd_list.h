// The command-list composer: what a molecule's job still has to do, from its keywords, property
// input, archive state and graphics requests, written as the command list both runners use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::composer {

// Molecule modes, the composer's result.
enum MoleculeMode : int {
  kModeError = -1, kModeCompleted = 0, kModeRetry = 1, kModeRerun = 2, kModePending = 3,
  kModePendingWithArchive = 4, kModePropertyPending = 5, kModeGraphicsPending = 6,
};
const char* MoleculeModeName(int mode);

// Archive status as the composer reads it: 0 complete for this charge and multiplicity, -99 none
// or another charge or multiplicity, -88 abbreviated, others unfinished or failed.
inline constexpr int kArchiveNone = -99;
inline constexpr int kArchiveAbbreviated = -88;

// Both runners give the composer this much room.
inline constexpr int kCmdListSize = 16384;

// What the composer reads of a molecule (gathered by GetCmdListParams). Absent texts are nullopt.
struct CmdListParams {
  std::string currentKeywords;
  std::optional<std::string> oldKeywords;
  std::optional<std::string> currentPropertyInput;
  std::optional<std::string> oldPropertyKeywords;
  int graphicsCount = 0;
  std::optional<std::string> graphicsInfo;
  std::string hessianEntry;
  std::string wavefunctionEntry;
  std::array<int, 104> atomCounts{};  // by atomic number
  int charge = 0;
  int multiplicity = 1;
  int archiveStatus = kArchiveNone;
  // The charge and multiplicity the archive was made with, when the caller knows them apart from
  // the current ones (the runners read only one pair from the file).
  std::optional<int> archivedCharge, archivedMultiplicity;
};

struct CmdListOptions {
  std::optional<std::string> graphicsOptions;
  int graphicsMode = 2;          // 1 update only, 2 unpack and pack around the graphics step
  std::int32_t memoryWords = 0;  // job memory in 8-byte words; 0: the back ends' own setting
  // The program words of the version comment, and the mode of a list that only reuses what is
  // there: the runners' -1, the application's 255 (shown as "Completed").
  std::array<const char*, 3> versionWords{"MacQUORVEL", "126", " 126x"};
  int reuseMode = kModeError;
};

// Appends the command list to out (size bytes, NUL-terminated; clear it first) and returns the
// molecule mode. A list that does not fit, or a job with more tasks than the analysis has room
// for, ends with the overflow mark: such a list is never run.
int CmdList2(const CmdListParams& params, const CmdListOptions& options, char* out, int size);

// Whether a command list was cut (it holds the overflow mark).
bool CmdListOverflowed(const char* list);

// Why a keyword line cannot run, found before any step: a Hartree-Fock or MP2 job without a basis
// or with a name the built-in library does not know, or a word that the ab initio back end, when
// the job goes to it, would refuse ("Unrecognizable keyword: ..."). "" when nothing is wrong.
// atomCounts (by atomic number, 104 entries) may be null.
std::string CheckKeywordLine(const std::string& keywords, const int* atomCounts = nullptr,
                             int multiplicity = 1);
// The same for a molecule's current keywords.
std::string CheckJobKeywords(const CmdListParams& params);

}  // namespace qv::composer
