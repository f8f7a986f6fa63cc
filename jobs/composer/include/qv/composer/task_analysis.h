// Task analysis: a job's keyword line as the ordered tasks the composer writes as steps (the main
// calculation, its pre-steps, the calculations split off from it and the property steps).
#pragma once

#include <string>
#include <vector>

#include "qv/composer/task_step.h"

namespace qv::composer {

// Room of the analysis: task slots and the text of one slot.
inline constexpr int kTaskSlots = 20;
inline constexpr int kMainChainSlots = 16;
inline constexpr size_t kTaskSlotText = 511;

struct JobTasksRequest {
  std::string keywords;         // the job's keyword text
  std::string method;           // the method word of the keywords
  const char* propertyInput = nullptr;     // current property input, or null
  const char* oldPropertyKeywords = nullptr;
  bool recompute = false;
  bool propertyDue = false;
  bool hessianUsable = false;
  bool wavefunctionUsable = false;
  bool graphicsWanted = false;
  const int* atomGroups = nullptr;  // Z 1-2, 3-10, 11-18, 19 and above
  const int* atomCounts = nullptr;  // by atomic number (104 entries), or null
  double molecularWeight = 0.0;
  bool openShell = false;
  std::int32_t memoryWords = 0;
};

struct JobTasks {
  int status = 0;             // 0; 1 when the tasks need more slots or a longer slot than there is
  std::string taskLines;      // "<%6s> %s\n" per task, in order of execution
  std::string tagList;        // engine names, each followed by a blank
  std::string summary;        // the job's words, " | PROP", " | GRAPH"
  int lines = 0;
  int mainChain = 0;
  int chained = 0;
  bool saveFiles = false;
  int mainKind = 0;
};

JobTasks GetJobTasks(const JobTasksRequest& request);

// The main task and its pre-steps, slots in reverse order of execution (slot 0 the main task).
struct MainChain {
  std::vector<std::string> texts;
  std::vector<int> kinds;
  int status = 0;
};
MainChain ApplyPreoptFindbest(const std::string& jobText, int chainSlots, bool hessianUsable,
                              bool wavefunctionUsable, const int* atomGroups, bool openShell,
                              std::int32_t memoryWords, const int* atomCounts = nullptr);

// The engine name of a kind ("?????" when it has none).
const char* EngineName(int kind);
// The step word of a task line's tag ("Run???<tag>???" for a tag without one).
std::string StepWordOfTag(const std::string& tag8);

}  // namespace qv::composer
